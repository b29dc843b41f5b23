/*
 * Percent-encodes identifiers so that each fills exactly one segment of a workspace API path, and
 * builds the upload paths from them.
 */
#include "app/worker/path_segment.h"

namespace worker {
namespace {

// The dot is not kept, so "a.b" becomes "a%2Eb".
bool kept(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '_' || byte == '~';
}

}  // namespace

std::optional<std::string> path_segment(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return std::nullopt;
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  for (char c : id) {
    // Unsigned, so that bytes from 0x80 up index `digits` within 0 to 15. A "/" is 0x2F and gives
    // "%2F".
    auto byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    }
  }
  return out;
}

// `tail` is appended unencoded: it must bring its own slash.
model::Result<std::string> upload_path(std::string_view session, std::string_view tail) {
  auto segment = path_segment(session);
  if (!segment) {
    return model::Error::network("the workspace named the upload with an identifier that cannot go in an address");
  }
  return "/uploads/" + *segment + std::string(tail);
}

}  // namespace worker
