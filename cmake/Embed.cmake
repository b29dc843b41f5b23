# corvanta_embed(NAME name DIRECTORY dir [DEPENDS files...])
# Compiles every file below `dir` (a folder of built files) into the library
# corvanta_embedded_<name>, whose header "embedded/<name>.h" declares
# `const platform::embed::Table& embedded::<name>()`. The files are
# Brotli-compressed and the CSP digests of the scripts computed at build time.
# A folder that another build step fills names that step's outputs in
# DEPENDS; its files are then read when the step has run, not at configure.
function(corvanta_embed)
  cmake_parse_arguments(E "" "NAME;DIRECTORY" "DEPENDS" ${ARGN})
  if(E_DEPENDS)
    set(inputs ${E_DEPENDS})
  else()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${E_DIRECTORY}/*")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded-${E_NAME})
  set(cpp ${out_dir}/embedded/${E_NAME}.cpp)
  set(header ${out_dir}/embedded/${E_NAME}.h)
  add_custom_command(
    OUTPUT ${cpp} ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}/embedded
    COMMAND corvanta_embed ${E_NAME} ${E_DIRECTORY} ${cpp} ${header}
    DEPENDS corvanta_embed ${inputs}
    COMMENT "Embedding ${E_DIRECTORY}"
    VERBATIM)
  add_library(corvanta_embedded_${E_NAME} STATIC ${cpp})
  target_include_directories(corvanta_embedded_${E_NAME} PUBLIC ${out_dir})
  target_link_libraries(corvanta_embedded_${E_NAME} PUBLIC corvanta_platform_embed)
endfunction()
