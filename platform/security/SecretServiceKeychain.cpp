#include <cstdlib>

#include <libsecret/secret.h>

#include "platform/security/Keychain.h"

namespace platform {
namespace {

// Items are kept under a schema of our own whose two attributes are the service and the
// account, so that the pair finds exactly one item as it does on the platform.
const SecretSchema* genericPasswordSchema() {
  static const SecretSchema schema = {
      "dk.brenvald.platform.GenericPassword",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

struct Attributes {
  Attributes(std::string_view service, std::string_view account) : service(service), account(account) {
    table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), this->service.data());
    g_hash_table_insert(table, const_cast<char*>("account"), this->account.data());
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  std::string service;
  std::string account;
  GHashTable* table = nullptr;
};

Keychain::Status statusOfError(GError* error) {
  Keychain::Status status = Keychain::notAvailable;
  if (error != nullptr && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
    status = Keychain::interactionNotAllowed;  // the unlock prompt was dismissed
  }
  if (error != nullptr) {
    g_error_free(error);
  }
  return status;
}

bool serviceAnswers() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') {
    return false;  // without a bus address GLib would try to start one
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    statusOfError(error);
    return false;
  }
  auto ask = [&](const char* method, GVariant* arguments) -> GVariant* {
    GError* callError = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &callError);
    if (callError != nullptr) {
      g_error_free(callError);
    }
    return reply;
  };
  bool answers = false;
  if (GVariant* reply = ask("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    answers = owned;
    g_variant_unref(reply);
  }
  if (!answers) {
    if (GVariant* reply = ask("ListActivatableNames", nullptr)) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const char* name = nullptr;
      while (g_variant_iter_next(names, "&s", &name)) {
        if (std::string_view(name) == "org.freedesktop.secrets") {
          answers = true;
        }
      }
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
  }
  g_object_unref(bus);
  return answers;
}

class SecretServiceKeychain final : public Keychain {
 public:
  std::string_view storeName() const override { return "secret-service"; }

 protected:
  std::expected<SecretBytes, Status> doCopy(std::string_view service, std::string_view account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookupv_binary_sync(genericPasswordSchema(), attributes.table, nullptr, &error);
    if (error != nullptr) {
      return std::unexpected(statusOfError(error));
    }
    if (value == nullptr) {
      return std::unexpected(itemNotFound);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretBytes data(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return data;
  }

  Status doAdd(std::string_view service, std::string_view account, std::string_view label,
               std::span<const std::uint8_t> data) override {
    auto existing = doLabel(service, account);
    if (existing) {
      return duplicateItem;
    }
    if (existing.error() != itemNotFound) {
      return existing.error();
    }
    return store(service, account, label, data);
  }

  Status doUpdate(std::string_view service, std::string_view account, std::span<const std::uint8_t> data) override {
    auto existing = doLabel(service, account);
    if (!existing) {
      return existing.error();
    }
    // Storing under the same attributes replaces the item's secret in place.
    return store(service, account, *existing, data);
  }

  Status doRemove(std::string_view service, std::string_view account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    gboolean removed = secret_password_clearv_sync(genericPasswordSchema(), attributes.table, nullptr, &error);
    if (error != nullptr) {
      return statusOfError(error);
    }
    return removed ? success : itemNotFound;
  }

  std::expected<std::string, Status> doLabel(std::string_view service, std::string_view account) override {
    Attributes attributes(service, account);
    GError* error = nullptr;
    GList* items = secret_password_searchv_sync(genericPasswordSchema(), attributes.table, SECRET_SEARCH_NONE,
                                                nullptr, &error);
    if (error != nullptr) {
      return std::unexpected(statusOfError(error));
    }
    if (items == nullptr) {
      return std::unexpected(itemNotFound);
    }
    std::string label;
    if (gchar* text = secret_retrievable_get_label(SECRET_RETRIEVABLE(items->data))) {
      label = text;
      g_free(text);
    }
    g_list_free_full(items, g_object_unref);
    return label;
  }

 private:
  Status store(std::string_view service, std::string_view account, std::string_view label,
               std::span<const std::uint8_t> data) {
    Attributes attributes(service, account);
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                          static_cast<gssize>(data.size()), "application/octet-stream");
    std::string labelText(label);
    GError* error = nullptr;
    gboolean stored = secret_password_storev_binary_sync(genericPasswordSchema(), attributes.table,
                                                         SECRET_COLLECTION_DEFAULT, labelText.c_str(), value,
                                                         nullptr, &error);
    secret_value_unref(value);
    if (error != nullptr) {
      return statusOfError(error);
    }
    return stored ? success : ioError;
  }
};

}  // namespace

std::unique_ptr<Keychain> makeSecretServiceKeychain() {
  if (!serviceAnswers()) {
    return nullptr;
  }
  return std::make_unique<SecretServiceKeychain>();
}

}  // namespace platform
