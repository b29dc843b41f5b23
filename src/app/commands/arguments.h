#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/reply.h"
#include "model/destination.h"

namespace commands {

// Reads a command's arguments from the page's argument object, one key at a
// time in the command's own order. The first key that cannot be read is
// remembered and every later read gives an empty value without looking:
// a body reads all its arguments first, then asks `refused()` before it acts.
// Keys the command does not read are ignored.
class Arguments {
 public:
  Arguments(std::string_view command, nlohmann::json object);

  // A JSON string, unchanged.
  std::string text(std::string_view key);
  // A JSON string; null or a missing key read as none.
  std::optional<std::string> optional_text(std::string_view key);
  // A JSON whole number from 0 to 4,294,967,295, nothing else.
  std::uint32_t whole_number(std::string_view key);
  // A JSON true or false.
  bool flag(std::string_view key);
  // A JSON string taken as a local path without any test.
  std::filesystem::path path(std::string_view key);
  // A path; null or a missing key read as none.
  std::optional<std::filesystem::path> optional_path(std::string_view key);
  // A JSON array of strings, each a path.
  std::vector<std::filesystem::path> paths(std::string_view key);
  // A JSON object read by the Destination's strict reader.
  model::Destination destination(std::string_view key);

  // The shell's invalid-argument answer for the first key that could not be
  // read, naming the key and the command; none when all were read.
  const std::optional<Reply>& refused() const { return refused_; }

 private:
  // The value under `key` while nothing was refused; a missing key refuses.
  const nlohmann::json* required(std::string_view key);
  // Like `required`, but a missing key or null gives nullptr without refusing.
  const nlohmann::json* optional(std::string_view key);
  void refuse(std::string_view key, const std::string& reason);

  std::string command_;
  const nlohmann::json object_;
  std::optional<Reply> refused_;
};

}  // namespace commands
