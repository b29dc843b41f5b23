#include <nlohmann/json.hpp>

#include "model/account.h"
#include "model/settings.h"
#include "store/rows.h"
#include "store/store.h"
#include "store/utf8.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using model::Error;
using model::Result;

Result<nlohmann::json> parse(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return Error::json(error.what());
  }
}

Error wrong_type(const char* expected, const nlohmann::json& found) {
  return Error::json(std::string("expected ") + expected + ", found " + found.type_name());
}

Result<std::string> text_value(std::string_view text) {
  auto value = parse(text);
  if (!value) return std::move(value).error();
  if (!value->is_string()) return wrong_type("a string", *value);
  return value->get<std::string>();
}

// How each kind of setting is written and read. Records go through their
// own codec; the plain values are single JSON scalars.
template <typename T>
struct Value;

template <>
struct Value<bool> {
  static Result<std::string> encode(bool value) { return std::string(value ? "true" : "false"); }
  static Result<std::optional<bool>> decode(std::string_view text) {
    auto value = parse(text);
    if (!value) return std::move(value).error();
    if (!value->is_boolean()) return wrong_type("a boolean", *value);
    return std::optional<bool>(value->get<bool>());
  }
};

template <>
struct Value<std::string> {
  static Result<std::string> encode(const std::string& value) {
    if (!is_utf8(value)) return Error::json("text contains invalid UTF-8 characters");
    return nlohmann::json(value).dump();
  }
  static Result<std::optional<std::string>> decode(std::string_view text) {
    auto value = text_value(text);
    if (!value) return std::move(value).error();
    return std::optional<std::string>(std::move(value).value());
  }
};

template <>
struct Value<fs::path> {
  static Result<std::string> encode(const fs::path& value) {
    if (!is_utf8(value.native())) return Error::json("path contains invalid UTF-8 characters");
    return nlohmann::json(value.native()).dump();
  }
  static Result<std::optional<fs::path>> decode(std::string_view text) {
    auto value = text_value(text);
    if (!value) return std::move(value).error();
    return std::optional<fs::path>(std::move(value).value());
  }
};

template <>
struct Value<model::Settings> {
  static Result<std::string> encode(const model::Settings& value) { return model::to_json(value); }
  static Result<std::optional<model::Settings>> decode(std::string_view text) {
    auto value = model::from_json<model::Settings>(text);
    if (!value) return std::move(value).error();
    return std::optional<model::Settings>(std::move(value).value());
  }
};

// The signed-in account: null once signed out, and read back as none just
// like a key that was never written.
template <>
struct Value<std::optional<model::Account>> {
  using Stored = std::optional<model::Account>;

  static Result<std::string> encode(const Stored& value) {
    if (!value) return std::string("null");
    return model::to_json(*value);
  }
  static Result<std::optional<Stored>> decode(std::string_view text) {
    auto value = parse(text);
    if (!value) return std::move(value).error();
    if (value->is_null()) return std::optional<Stored>();
    auto account = model::from_json<model::Account>(text);
    if (!account) return std::move(account).error();
    return std::optional<Stored>(std::move(account).value());
  }
};

}  // namespace

template <typename T>
Result<std::optional<T>> Store::setting(const std::string& key) const {
  auto payload = rows::first(directory_, "SELECT payload FROM settings WHERE key=?1", {key});
  if (!payload) return std::move(payload).error();
  if (!*payload) return std::optional<T>();
  return Value<T>::decode(**payload);
}

template <typename T>
model::Status Store::set(const std::string& key, const T& value) const {
  auto payload = Value<T>::encode(value);
  if (!payload) return std::move(payload).error();
  auto written = rows::write(
      directory_,
      "INSERT INTO settings(key,payload) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET payload=excluded.payload",
      {key, *payload});
  if (!written) return std::move(written).error();
  return {};
}

template Result<std::optional<std::optional<model::Account>>> Store::setting(const std::string&) const;
template Result<std::optional<model::Settings>> Store::setting(const std::string&) const;
template Result<std::optional<std::string>> Store::setting(const std::string&) const;
template Result<std::optional<fs::path>> Store::setting(const std::string&) const;
template Result<std::optional<bool>> Store::setting(const std::string&) const;

template model::Status Store::set(const std::string&, const std::optional<model::Account>&) const;
template model::Status Store::set(const std::string&, const model::Settings&) const;
template model::Status Store::set(const std::string&, const std::string&) const;
template model::Status Store::set(const std::string&, const fs::path&) const;
template model::Status Store::set(const std::string&, const bool&) const;

}  // namespace store
