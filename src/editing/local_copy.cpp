/*
 * Turns a workspace file name into one a local file can bear, and builds and checks the paths
 * where copies lie. Names are cleaned and cut as code points and encoded again at the end, so no
 * cut splits a character. `session_folder` and `trusted_copy` rely on the same layout below the
 * editing root and must change together.
 */
#include "editing/local_copy.h"

#include <algorithm>
#include <vector>

#include "model/paths.h"
#include "spool/spool.h"

namespace editing {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Unicode scalar values of UTF-8 text; a malformed sequence reads as U+FFFD.
std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Length 0 marks a byte that can start no sequence: a continuation byte, 0xC0, 0xC1 or
    // anything above 0xF4.
    int length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
    // Keeps the payload bits of the first byte; each further byte adds six. E2 82 AC gives 0x2,
    // 0x82, then 0x20AC.
    char32_t value = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool good = length > 0 && i + length <= text.size();
    for (int k = 1; good && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      good = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (good && ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
                 (length == 4 && (value < 0x10000 || value > 0x10FFFF)))) {
      good = false;
    }
    out.push_back(good ? value : replacement);
    // A malformed sequence skips only its first byte, so the text after it is not lost: E2 82 41
    // reads as two replacements and "A".
    i += good ? length : 1;
  }
  return out;
}

std::size_t encoded_size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    switch (encoded_size(c)) {
      case 1: out.push_back(static_cast<char>(c)); break;
      case 2:
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        break;
      case 3:
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        break;
      default:
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::size_t encoded_size(std::u32string_view text) {
  std::size_t size = 0;
  for (char32_t c : text) size += encoded_size(c);
  return size;
}

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Control characters and the characters other systems refuse in file names.
bool is_refused(char32_t c) {
  constexpr std::u32string_view refused = U"<>:\"/\\|?*";
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || refused.find(c) != std::u32string_view::npos;
}

void trim_end(std::u32string& text) {
  while (!text.empty() && is_white_space(text.back())) text.pop_back();
}

// Cuts a name to `chars` characters and `bytes` bytes, keeping its extension.
std::u32string shorten(const std::u32string& name, std::size_t chars, std::size_t bytes) {
  // The name must have a dot and an extension shorter than both limits, since the subtractions
  // below are unsigned. With "docx", limits of 80 and 255 leave the stem 75 characters and 250
  // bytes.
  std::u32string extension = name.substr(name.rfind(U'.') + 1);
  std::size_t char_room = chars - 1 - extension.size();
  std::size_t byte_room = bytes - 1 - encoded_size(extension);
  std::u32string stem;
  std::size_t used = 0;
  // The loop needs no check for the dot: when the whole name exceeds a limit, its stem exceeds the
  // room under that limit and the cut falls before the dot.
  for (char32_t c : name) {
    if (stem.size() == char_room || used + encoded_size(c) > byte_room) break;
    stem.push_back(c);
    used += encoded_size(c);
  }
  trim_end(stem);
  return stem + U'.' + extension;
}

}  // namespace

std::optional<std::string> local_name(std::string_view workspace_name) {
  std::u32string name = decode(workspace_name);
  // Done before trimming, so a leading tab, which is both refused and white space, becomes "_" and
  // stays.
  std::ranges::replace_if(name, is_refused, U'_');

  auto first = std::ranges::find_if_not(name, is_white_space);
  name.erase(name.begin(), first);
  trim_end(name);
  // Leading dots go, as they would make the copy a hidden file. A name of dots alone finds no
  // other character and is erased whole, which answers none below.
  name.erase(0, name.find_first_not_of(U'.'));
  if (name.empty()) return std::nullopt;
  if (!spool::supported(std::filesystem::path(encode(name)))) return std::nullopt;

  // Both limits are needed: 80 characters of four bytes each would take 320 bytes.
  if (name.size() > local_name_limit || encoded_size(name) > local_name_byte_limit) {
    name = shorten(name, local_name_limit, local_name_byte_limit);
    // A stem of nothing but blanks would leave a hidden name that no capture takes.
    if (!spool::supported(std::filesystem::path(encode(name)))) return std::nullopt;
  }
  return encode(name);
}

// Dropping everything but letters and digits leaves no separator or dot in the folder's name:
// "1a2b-3c4d-5e6f-7a8b" gives "1a2b3c4d5e6f". Shorter text gives a shorter part, possibly an empty
// one.
std::string folder_part(std::string_view text) {
  std::string part;
  for (char c : text) {
    if (part.size() == folder_part_length) break;
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || (c >= '0' && c <= '9')) part.push_back(c);
  }
  return part;
}

std::filesystem::path editing_root(const std::filesystem::path& store_directory) {
  return store_directory / "editing";
}

std::filesystem::path session_folder(const std::filesystem::path& store_directory, std::string_view account,
                                     std::string_view session_id) {
  return editing_root(store_directory) / folder_part(account) / folder_part(session_id);
}

bool trusted_copy(const std::filesystem::path& store_directory, const std::filesystem::path& local_path) {
  // "." and ".." are refused as written, even where they would resolve inside.
  for (const auto& part : local_path) {
    if (part == "." || part == "..") return false;
  }
  // The three levels are the account part, the session part and the file name.
  return model::lies_below(editing_root(store_directory), local_path, 3);
}

}  // namespace editing
