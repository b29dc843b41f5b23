#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/result.h"
#include "model/utf8.h"

namespace model {

// Writes compact JSON (no blanks, no line breaks). The caller emits
// members in the order it wants them; the writer adds the separators.
// A value that cannot be written (text that is not UTF-8) fails the whole
// write: `finish` then reports the first such failure.
class JsonWriter {
 public:
  void null();
  void boolean(bool value);
  void number(std::uint64_t value);
  void string(std::string_view text);
  // A path as its UTF-8 text.
  void path(const std::filesystem::path& path);
  // A free-form value, dumped as it is (objects in nlohmann's key order).
  void free_form(const nlohmann::json& value);
  // A value that a writer of this kind wrote before, taken as it is.
  void written(std::string_view json);

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  // Makes room for `size` bytes of text in all, for a long text.
  void reserve(std::size_t size) { out_.reserve(size); }

  // Marks the write failed; the first message is kept.
  void fail(std::string message);
  bool failed() const { return error_.has_value(); }

  // The text written, or `Error::json` with the first failure.
  Result<std::string> finish() &&;

 private:
  struct Level {
    bool array;
    bool empty;
  };

  void before_value();
  void append_escaped(std::string_view text);

  std::string out_;
  std::vector<Level> levels_;
  std::optional<std::string> error_;
};

}  // namespace model
