/*
 * Appends compact JSON to one string as the caller emits values, keys and brackets. A stack with
 * one entry for each open container records whether it is an array and whether it is still empty,
 * which decides where commas go. The caller must pair each begin with its end and give a key
 * before each value in an object. A failure does not interrupt the writing; it is kept, and
 * `finish` returns it in place of the text.
 */
#include "model/json_writer.h"

namespace model {

void JsonWriter::before_value() {
  if (levels_.empty() || !levels_.back().array) return;  // an object's value follows its key
  // For [1,2] the first value finds the level empty and only clears the flag; the second finds it
  // cleared and writes the comma.
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
}

void JsonWriter::append_escaped(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  out_ += '"';
  // Long stretches need no escape (names, paths, checksums): copy them whole.
  std::size_t plain_from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Where char is signed, the bytes of non-ASCII characters would be negative, pass for control
    // characters and be escaped.
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out_.append(text, plain_from, at - plain_from);
    plain_from = at + 1;
    switch (byte) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += digits[byte >> 4];
        out_ += digits[byte & 0xF];
    }
  }
  out_.append(text, plain_from, text.size() - plain_from);
  out_ += '"';
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::number(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::string(std::string_view text) {
  if (!is_utf8(text)) fail("text contains invalid UTF-8 characters");
  before_value();
  append_escaped(text);
}

void JsonWriter::path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_utf8(text)) fail("path contains invalid UTF-8 characters");
  before_value();
  append_escaped(text);
}

void JsonWriter::free_form(const nlohmann::json& value) {
  before_value();
  try {
    out_ += value.dump();
  } catch (const nlohmann::json::exception& e) {
    // dump refuses text that is not UTF-8.
    fail(e.what());
  }
}

void JsonWriter::written(std::string_view json) {
  before_value();
  out_ += json;
}

void JsonWriter::begin_object() {
  // Runs before the push, so that the comma is judged by the parent's level and not by the new
  // one.
  before_value();
  out_ += '{';
  levels_.push_back({false, true});
}

void JsonWriter::key(std::string_view name) {
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  append_escaped(name);
  out_ += ':';
}

void JsonWriter::end_object() {
  levels_.pop_back();
  out_ += '}';
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  levels_.push_back({true, true});
}

void JsonWriter::end_array() {
  levels_.pop_back();
  out_ += ']';
}

void JsonWriter::fail(std::string message) {
  if (!error_) error_ = std::move(message);
}

Result<std::string> JsonWriter::finish() && {
  if (error_) return Error::json(std::move(*error_));
  return std::move(out_);
}

}  // namespace model
