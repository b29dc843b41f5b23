#include "platform/keychain/keychain.h"

#include <memory>

#include <libsecret/secret.h>

namespace platform::keychain {
namespace {

const SecretSchema* schema() {
  static const SecretSchema schema = {
      "com.corvanta.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  return &schema;
}

model::Error failure(const char* what, GError* error) {
  std::string cause = std::string(what) + ": " + (error != nullptr ? error->message : "unknown failure");
  if (error != nullptr) g_error_free(error);
  return model::Error::io(std::move(cause));
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct TableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ItemsFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using Attributes = std::unique_ptr<GHashTable, TableUnref>;

Attributes attributes(const ItemName& name) {
  return Attributes(secret_attributes_build(schema(), "service", name.service.c_str(), "account",
                                            name.account.c_str(), nullptr));
}

// The Secret Service itself, over D-Bus. The secret_password_* calls are not
// used: they may pick libsecret's file backend instead.
class SessionKeychain final : public Keychain {
 public:
  model::Status reachable() override {
    GError* error = nullptr;
    auto service = connect(&error);
    if (!service) return failure("Secret Service unreachable", error);
    return {};
  }

  model::Result<std::optional<std::string>> read(const ItemName& name) override {
    GError* error = nullptr;
    auto service = connect(&error);
    if (!service) return failure("Secret Service unreachable", error);
    // Not secret_service_lookup_sync: for a locked item it asks the desktop
    // to prompt for the keyring's password and waits for the answer, which
    // holds the upload worker until someone types it; with no prompter it
    // reads as "no item", which would sign the account out.
    auto found = std::unique_ptr<GList, ItemsFree>(
        secret_service_search_sync(service.get(), schema(), attributes(name).get(),
                                   static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                   nullptr, &error));
    if (error != nullptr) return failure("Secret Service lookup failed", error);
    bool locked = false;
    for (GList* at = found.get(); at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
      if (!value) continue;
      gsize size = 0;
      const gchar* bytes = secret_value_get(value.get(), &size);
      return std::optional<std::string>(std::string(bytes, size));
    }
    if (locked) return model::Error::io(locked_cause);
    // GNOME Keyring hides the items of a collection that has stayed locked
    // since it was loaded, the usual state at login: a search finds nothing
    // there, which is no proof that the item is missing.
    auto holder = default_collection(service.get(), &error);
    if (error != nullptr) return failure("Secret Service lookup failed", error);
    if (holder && secret_collection_get_locked(holder.get())) return model::Error::io(locked_cause);
    return std::optional<std::string>();
  }

  model::Result<std::optional<std::string>> read_unlocking(const ItemName& name) override {
    auto stored = read(name);
    if (stored || !is_locked(stored.error())) return stored;
    GError* error = nullptr;
    auto service = connect(&error);
    if (!service) return failure("Secret Service unreachable", error);
    auto locked = locked_holders(service.get(), name, &error);
    if (error != nullptr) return failure("Secret Service lookup failed", error);
    // Prompts as the desktop prompts for any program; a dismissed prompt
    // unlocks nothing and is no error here: the read below says locked.
    if (locked) secret_service_unlock_sync(service.get(), locked.get(), nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return read(name);
  }

  model::Status write(const ItemName& name, std::string_view secret) override {
    GError* error = nullptr;
    auto service = connect(&error);
    if (!service) return failure("Secret Service unreachable", error);
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    gboolean stored = secret_service_store_sync(service.get(), schema(), attributes(name).get(),
                                                SECRET_COLLECTION_DEFAULT, "Corvanta", value.get(), nullptr, &error);
    if (!stored) return failure("Secret Service store failed", error);
    return {};
  }

  model::Result<bool> remove(const ItemName& name) override {
    GError* error = nullptr;
    auto service = connect(&error);
    if (!service) return failure("Secret Service unreachable", error);
    gboolean removed = secret_service_clear_sync(service.get(), schema(), attributes(name).get(), nullptr, &error);
    if (error != nullptr) return failure("Secret Service delete failed", error);
    return removed != FALSE;
  }

 private:
  // libsecret keeps one shared connection; this takes a reference to it,
  // opening the session with the service the first time.
  static std::unique_ptr<SecretService, ObjectUnref> connect(GError** error) {
    return std::unique_ptr<SecretService, ObjectUnref>(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error));
  }

  // What keeps the item from being read: the locked items found under its
  // name, and the collection that `write` stores into when it is locked (it
  // hides its items until unlocked).
  static std::unique_ptr<GList, ItemsFree> locked_holders(SecretService* service, const ItemName& name,
                                                          GError** error) {
    std::unique_ptr<GList, ItemsFree> found(secret_service_search_sync(
        service, schema(), attributes(name).get(), SECRET_SEARCH_ALL, nullptr, error));
    if (*error != nullptr) return nullptr;
    GList* locked = nullptr;
    for (GList* at = found.get(); at != nullptr; at = at->next) {
      auto* item = static_cast<SecretItem*>(at->data);
      if (secret_item_get_locked(item)) locked = g_list_prepend(locked, g_object_ref(item));
    }
    auto holder = default_collection(service, error);
    if (*error != nullptr) {
      g_list_free_full(locked, g_object_unref);
      return nullptr;
    }
    if (holder && secret_collection_get_locked(holder.get())) locked = g_list_prepend(locked, holder.release());
    return std::unique_ptr<GList, ItemsFree>(locked);
  }

  // The collection that `write` stores into; none when the service has no
  // default one. Looked up without unlocking it.
  static std::unique_ptr<SecretCollection, ObjectUnref> default_collection(SecretService* service, GError** error) {
    return std::unique_ptr<SecretCollection, ObjectUnref>(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error));
  }
};

}  // namespace

Keychain& secret_service() {
  static SessionKeychain keychain;
  return keychain;
}

}  // namespace platform::keychain
