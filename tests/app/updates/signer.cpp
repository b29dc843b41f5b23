/*
 * Makes keys and signatures by running the minisign program, which must be on the PATH. Everything
 * passes through files in the signer's temporary folder, and a command that fails throws.
 */
#include "signer.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "model/encoding.h"
#include "support/files.h"

namespace updates_test {
namespace {

using test_support::read_file;

void run(const std::string& command) {
  // With input from /dev/null a prompt meets the end of input at once instead of hanging the
  // tests.
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

Signer::Signer() {
  // -W makes a key without a password, so signing needs no prompt.
  run("minisign -G -W -p " + quoted(folder_.path() / "key.pub") + " -s " + quoted(folder_.path() / "key.sec"));
  public_key_ = base64(read_file(folder_.path() / "key.pub"));
}

std::string Signer::sign(std::span<const std::uint8_t> data, Form form, const std::string& trusted_comment) const {
  auto file = folder_.path() / "package";
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // minisign reads them.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  // -l selects the legacy form, which signs the data itself and not its hash. The comment is put
  // in single quotes, so it must not contain one.
  run(std::string("minisign -S") + (form == Form::plain ? " -l" : "") + " -s " + quoted(folder_.path() / "key.sec") +
      " -t '" + trusted_comment + "' -m " + quoted(file));
  auto signature = read_file(folder_.path() / "package.minisig");
  std::filesystem::remove(folder_.path() / "package.minisig");
  return base64(signature);
}

std::string base64(const std::string& text) {
  return model::base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string unbase64(const std::string& text) {
  auto bytes = model::base64_decode(text);
  if (!bytes) throw std::runtime_error("not base64");
  return {bytes->begin(), bytes->end()};
}

}  // namespace updates_test
