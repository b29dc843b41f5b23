// The output of lsof, read for whether another process holds a file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "open_files/lsof.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string output(reinterpret_cast<const char*>(data) + 1, size - 1);
  const pid_t own = 4242;
  const bool other = open_files::lists_other_holder(output, own);

  platform::process::Ended run;
  run.code = data[0] & 1;  // lsof ends with 1 when nobody holds the file
  run.output = output;
  const auto presence = open_files::read_lsof(run, own);
  if (other && run.code == 0) FUZZ_REQUIRE(presence == open_files::Presence::Open);
  return 0;
}
