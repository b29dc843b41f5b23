# Instrumented builds, each in a build folder of its own (see
# scripts/sanitize.sh):
#   CORVANTA_SANITIZE=address,undefined  or  thread
#     every target compiled and linked with those sanitizers; a report ends
#     the run instead of being printed and passed over.
#   CORVANTA_FUZZ=ON (Clang only)
#     coverage feedback for libFuzzer in every target, and the fuzz targets
#     under tests/fuzz/.
set(CORVANTA_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
option(CORVANTA_FUZZ "Build the libFuzzer targets (needs Clang)" OFF)

if(CORVANTA_SANITIZE)
  add_compile_options(-fsanitize=${CORVANTA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CORVANTA_SANITIZE})
endif()

if(CORVANTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORVANTA_FUZZ needs Clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
