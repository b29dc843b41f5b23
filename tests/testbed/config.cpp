/*
 * Turns the JSON config file into a `Config`, reporting an unopenable file as an I/O error and bad
 * content as a JSON error.
 */
#include "testbed/config.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace testbed {
namespace {

// An absent key gives no value; one that is present but not a string, even null, throws into the
// handler of `read_config`.
std::optional<std::string> text(const nlohmann::json& config, const char* key) {
  if (!config.contains(key)) return std::nullopt;
  return config.at(key).get<std::string>();
}

}  // namespace

model::Result<Config> read_config(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return model::Error::io("cannot read " + file.string());
  try {
    const auto config = nlohmann::json::parse(in);
    Config read;
    read.ca_file = text(config, "ca_file");
    // Also throws when the top level is not an object.
    read.resolve = config.value("resolve", std::vector<std::string>{});
    read.keychain = text(config, "keychain");
    read.chooser = text(config, "chooser");
    read.opened = text(config, "opened");
    read.drop = text(config, "drop");
    read.automation = config.value("automation", false);
    return read;
  } catch (const nlohmann::json::exception& error) {
    return model::Error::json(file.string() + ": " + error.what());
  }
}

}  // namespace testbed
