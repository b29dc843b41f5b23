/*
 * Stores settings as JSON payloads under a string key and reads them back as a chosen type. The
 * methods are templates defined here, so the instantiations at the end decide which types other
 * sources can use. Reading passes the decoded value through `as_setting`, which makes a stored
 * null of an optional type look like a missing key; a payload that fails to decode is an error
 * instead.
 */
#include "model/account.h"
#include "model/settings.h"
#include "store/rows.h"
#include "store/store.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Picked for types that are not optional. A stored `false` comes back as a present value, not as
// none.
template <typename T>
std::optional<T> as_setting(T value) {
  return std::optional<T>(std::move(value));
}

// A stored null (the signed-out account) reads as none, as an absent key does.
template <typename T>
std::optional<std::optional<T>> as_setting(std::optional<T> value) {
  // Without this a stored null would come back as a present outer optional around an empty one,
  // and a caller testing the outer one would take it for set.
  if (!value) return std::nullopt;
  return std::optional<std::optional<T>>(std::move(value));
}

}  // namespace

template <typename T>
model::Result<std::optional<T>> Store::setting(const std::string& key) const {
  auto payload = rows::first(directory_, "SELECT payload FROM settings WHERE key=?1", {key});
  if (!payload) return std::move(payload).error();
  if (!*payload) return std::optional<T>();
  auto value = model::from_json<T>(**payload);
  if (!value) return std::move(value).error();
  return as_setting(std::move(value).value());
}

template <typename T>
model::Status Store::set(const std::string& key, const T& value) const {
  auto payload = model::to_json(value);
  if (!payload) return std::move(payload).error();
  auto written = rows::write(
      directory_,
      "INSERT INTO settings(key,payload) VALUES (?1,?2) ON CONFLICT(key) DO UPDATE SET payload=excluded.payload",
      {key, *payload});
  if (!written) return std::move(written).error();
  return {};
}

// Returns what the table holds after the insert, which may not be `value`: with "a" stored, a call
// with "b" changes nothing and returns "a".
template <typename T>
model::Result<T> Store::setting_or_add(const std::string& key, const T& value) const {
  auto payload = model::to_json(value);
  if (!payload) return std::move(payload).error();
  // Never replaces a row: whoever wrote first is what everyone reads back.
  auto added = rows::write(directory_, "INSERT INTO settings(key,payload) VALUES (?1,?2) ON CONFLICT(key) DO NOTHING",
                           {key, *payload});
  if (!added) return std::move(added).error();
  auto stored = setting<T>(key);
  if (!stored) return std::move(stored).error();
  // The insert and the read are separate statements, so a row deleted between them ends up here.
  if (!*stored) return model::Error::invalid("This setting is unavailable");
  return std::move(**stored);
}

// The type is itself optional here, so the more specialized `as_setting` applies. Using another
// type from a different source needs a line of its own in this list, or the program does not link.
template model::Result<std::optional<std::optional<model::Account>>> Store::setting(const std::string&) const;
template model::Result<std::optional<model::Settings>> Store::setting(const std::string&) const;
template model::Result<std::optional<std::string>> Store::setting(const std::string&) const;
template model::Result<std::optional<fs::path>> Store::setting(const std::string&) const;
template model::Result<std::optional<bool>> Store::setting(const std::string&) const;

template model::Status Store::set(const std::string&, const std::optional<model::Account>&) const;
template model::Status Store::set(const std::string&, const model::Settings&) const;
template model::Status Store::set(const std::string&, const std::string&) const;
template model::Status Store::set(const std::string&, const fs::path&) const;
template model::Status Store::set(const std::string&, const bool&) const;

template model::Result<std::string> Store::setting_or_add(const std::string&, const std::string&) const;

}  // namespace store
