#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace model {

// Reads JSON text that is exactly what JsonWriter writes: no blanks, text
// escaped as the writer escapes it (and valid UTF-8), whole numbers without
// sign, fraction or leading zero. The store keeps its records in that form,
// so nearly every stored record can be read straight from its text instead
// of through a parsed tree. Each step takes its token and answers true, or
// answers false when the text differs in any byte from what the writer
// would have written; after a false answer the reader is of no further use
// and the caller falls back on the full reader.
class JsonExactReader {
 public:
  explicit JsonExactReader(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  // Takes `token` (punctuation, a literal, a quoted name) when it comes next.
  bool take(std::string_view token) {
    if (!next_is(token)) return false;
    at_ += token.size();
    return true;
  }
  bool take(char token) {
    if (at_ == text_.size() || text_[at_] != token) return false;
    ++at_;
    return true;
  }
  bool next_is(std::string_view token) const {
    return text_.size() - at_ >= token.size() && same_bytes(text_.data() + at_, token.data(), token.size());
  }

  // A quoted text; its content goes to `out` unless that is null.
  bool string(std::string* out);
  // A whole number no greater than `max`.
  bool number(std::uint64_t max, std::uint64_t* out);

 private:
  // Tokens are names of a dozen bytes, taken a few dozen times per record:
  // comparing them here in words costs a fraction of a call to memcmp.
  static bool same_bytes(const char* a, const char* b, std::size_t size) {
    std::uint64_t x;
    std::uint64_t y;
    if (size >= 8) {
      for (std::size_t at = 0; at + 8 < size; at += 8) {
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return false;
      }
      // The last eight bytes, overlapping those compared already.
      std::memcpy(&x, a + size - 8, 8);
      std::memcpy(&y, b + size - 8, 8);
      return x == y;
    }
    for (std::size_t at = 0; at < size; ++at) {
      if (a[at] != b[at]) return false;
    }
    return true;
  }

  // Appends the character of the escape at `at_` (just after its
  // backslash) and moves past it.
  bool escape(std::string* out);

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace model
