#include <algorithm>

#include <libsecret/secret.h>

#include "platform/keychain/keychain.h"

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

class SessionKeychain final : public Keychain {
 public:
  model::Status reachable() override {
    GError* error = nullptr;
    // Opening a session asks the service itself, not only the bus.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) return failure("Secret Service unreachable", error);
    g_object_unref(service);
    return {};
  }

  model::Result<std::optional<std::string>> read(const ItemName& name) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", name.service.c_str(), "account",
                                                name.account.c_str(), nullptr);
    if (error != nullptr) return failure("Secret Service lookup failed", error);
    if (secret == nullptr) return std::optional<std::string>();
    std::optional<std::string> value(secret);
    secret_password_free(secret);
    return value;
  }

  model::Status write(const ItemName& name, std::string_view secret) override {
    GError* error = nullptr;
    std::string text(secret);
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Corvanta", text.c_str(), nullptr,
                                                 &error, "service", name.service.c_str(), "account",
                                                 name.account.c_str(), nullptr);
    std::fill(text.begin(), text.end(), '\0');
    if (!stored) return failure("Secret Service store failed", error);
    return {};
  }

  model::Result<bool> remove(const ItemName& name) override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", name.service.c_str(), "account",
                                                  name.account.c_str(), nullptr);
    if (error != nullptr) return failure("Secret Service delete failed", error);
    return removed != FALSE;
  }
};

}  // namespace

Keychain& secret_service() {
  static SessionKeychain keychain;
  return keychain;
}

}  // namespace platform::keychain
