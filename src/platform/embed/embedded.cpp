/*
 * Scans the table for an exact path match and unpacks the hit in one Brotli call.
 */
#include "platform/embed/embedded.h"

#include <brotli/decode.h>

namespace platform::embed {

std::optional<std::vector<unsigned char>> lookup(const Table& table, std::string_view path) {
  for (const File& file : table.files) {
    if (file.path != path) continue;
    std::vector<unsigned char> decoded(file.decoded_size);
    std::size_t written = decoded.size();
    // `written` goes in as the buffer's capacity and comes out as the byte count produced.
    if (BrotliDecoderDecompress(file.size, file.data, &written, decoded.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
        written != file.decoded_size) {
      return std::nullopt;
    }
    return decoded;
  }
  return std::nullopt;
}

}  // namespace platform::embed
