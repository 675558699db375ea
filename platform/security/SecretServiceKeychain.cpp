#include <cstdlib>
#include <optional>

#include <libsecret/secret.h>

#include "platform/foundation/SharedLibrary.h"
#include "platform/security/Keychain.h"

namespace platform {
namespace {

// libsecret, opened at the first item asked for rather than at start: with libgcrypt, which it
// brings, it is 0.4 MB of resident memory in a launcher that reads the Keychain only once the
// clipboard history keeps its first clip. Each member is named and typed as its function.
struct LibSecret {
  decltype(&::secret_password_lookupv_binary_sync) secret_password_lookupv_binary_sync = nullptr;
  decltype(&::secret_password_storev_binary_sync) secret_password_storev_binary_sync = nullptr;
  decltype(&::secret_password_searchv_sync) secret_password_searchv_sync = nullptr;
  decltype(&::secret_password_clearv_sync) secret_password_clearv_sync = nullptr;
  decltype(&::secret_retrievable_get_label) secret_retrievable_get_label = nullptr;
  decltype(&::secret_retrievable_get_type) secret_retrievable_get_type = nullptr;
  decltype(&::secret_value_new) secret_value_new = nullptr;
  decltype(&::secret_value_get) secret_value_get = nullptr;
  decltype(&::secret_value_unref) secret_value_unref = nullptr;
  decltype(&::secret_service_get_sync) secret_service_get_sync = nullptr;
  decltype(&::secret_collection_create_sync) secret_collection_create_sync = nullptr;

  // None (logged) when the library is missing: the Keychain's calls then answer notAvailable.
  static const LibSecret* shared() {
    return SharedLibrary::functions<LibSecret>("libsecret-1.so.0", [](const SharedLibrary& library, LibSecret& l) {
      return library.bind(l.secret_password_lookupv_binary_sync, "secret_password_lookupv_binary_sync",
                          l.secret_password_storev_binary_sync, "secret_password_storev_binary_sync",
                          l.secret_password_searchv_sync, "secret_password_searchv_sync",
                          l.secret_password_clearv_sync, "secret_password_clearv_sync",
                          l.secret_retrievable_get_label, "secret_retrievable_get_label",
                          l.secret_retrievable_get_type, "secret_retrievable_get_type",
                          l.secret_value_new, "secret_value_new",
                          l.secret_value_get, "secret_value_get",
                          l.secret_value_unref, "secret_value_unref",
                          l.secret_service_get_sync, "secret_service_get_sync",
                          l.secret_collection_create_sync, "secret_collection_create_sync");
    });
  }
};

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
  // GLib's shared connection, which the secret library uses too, would end the whole process
  // when the bus goes; a keyring that went is a failed call instead.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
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

enum class DefaultCollection { none, locked, open };

// The state of the keyring's default collection, asked over the bus without the secret library,
// which would create or unlock it with a prompt.
DefaultCollection defaultCollection() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    statusOfError(error);
    return DefaultCollection::none;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  DefaultCollection state = DefaultCollection::none;
  GVariant* alias = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                "org.freedesktop.Secret.Service", "ReadAlias",
                                                g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (alias != nullptr) {
    const char* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    if (path != nullptr && std::string_view(path) != "/") {
      GVariant* locked = g_dbus_connection_call_sync(
          bus, "org.freedesktop.secrets", path, "org.freedesktop.DBus.Properties", "Get",
          g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
          G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
      if (locked != nullptr) {
        GVariant* value = nullptr;
        g_variant_get(locked, "(v)", &value);
        bool open = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(value);
        state = open ? DefaultCollection::open : DefaultCollection::locked;
        if (value != nullptr) g_variant_unref(value);
        g_variant_unref(locked);
      }
    }
    g_variant_unref(alias);
  }
  g_object_unref(bus);
  return state;
}

class SecretServiceKeychain final : public Keychain {
 public:
  std::string_view storeName() const override { return "secret-service"; }
  bool canStoreWithoutAsking() override { return defaultCollection() == DefaultCollection::open; }

 protected:
  std::expected<SecretBytes, Status> doCopy(std::string_view service, std::string_view account) override {
    const LibSecret* secret = LibSecret::shared();
    if (secret == nullptr) {
      return std::unexpected(notAvailable);
    }
    Attributes attributes(service, account);
    GError* error = nullptr;
    SecretValue* value =
        secret->secret_password_lookupv_binary_sync(genericPasswordSchema(), attributes.table, nullptr, &error);
    if (error != nullptr) {
      return std::unexpected(statusOfError(error));
    }
    if (value == nullptr) {
      // No secret is also the answer for an item in a locked keyring that was not unlocked
      // (no prompt could show, or it was dismissed). Such an item is still there, and its
      // data is only out of reach for now: the caller must not take it for a missing item.
      auto existing = doLabel(service, account);
      if (existing) {
        return std::unexpected(interactionNotAllowed);
      }
      return std::unexpected(existing.error());
    }
    gsize length = 0;
    const gchar* bytes = secret->secret_value_get(value, &length);
    SecretBytes data(reinterpret_cast<const std::uint8_t*>(bytes), reinterpret_cast<const std::uint8_t*>(bytes) + length);
    secret->secret_value_unref(value);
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
    const LibSecret* secret = LibSecret::shared();
    if (secret == nullptr) {
      return notAvailable;
    }
    Attributes attributes(service, account);
    GError* error = nullptr;
    gboolean removed = secret->secret_password_clearv_sync(genericPasswordSchema(), attributes.table, nullptr, &error);
    if (error != nullptr) {
      return statusOfError(error);
    }
    return removed ? success : itemNotFound;
  }

  std::expected<std::string, Status> doLabel(std::string_view service, std::string_view account) override {
    const LibSecret* secret = LibSecret::shared();
    if (secret == nullptr) {
      return std::unexpected(notAvailable);
    }
    Attributes attributes(service, account);
    GError* error = nullptr;
    GList* items = secret->secret_password_searchv_sync(genericPasswordSchema(), attributes.table, SECRET_SEARCH_NONE,
                                                nullptr, &error);
    if (error != nullptr) {
      return std::unexpected(statusOfError(error));
    }
    if (items == nullptr) {
      return std::unexpected(itemNotFound);
    }
    std::string label;
    // The cast macro would call the type function by its linked name.
    auto* item = G_TYPE_CHECK_INSTANCE_CAST(items->data, secret->secret_retrievable_get_type(), SecretRetrievable);
    if (gchar* text = secret->secret_retrievable_get_label(item)) {
      label = text;
      g_free(text);
    }
    g_list_free_full(items, g_object_unref);
    return label;
  }

 private:
  Status store(std::string_view service, std::string_view account, std::string_view label,
               std::span<const std::uint8_t> data) {
    const LibSecret* secret = LibSecret::shared();
    if (secret == nullptr) {
      return notAvailable;
    }
    // With no default keyring the secret library would make one under a name of its own, and
    // the password prompt for it would not say what it is for.
    std::string keyringLabel = newKeyringLabel();
    if (!keyringLabel.empty() && defaultCollection() == DefaultCollection::none) {
      GError* error = nullptr;
      SecretService* keyring = secret->secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
      if (keyring == nullptr) {
        return statusOfError(error);
      }
      SecretCollection* made = secret->secret_collection_create_sync(keyring, keyringLabel.c_str(), SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
      g_object_unref(keyring);
      if (made == nullptr) {
        return statusOfError(error);
      }
      g_object_unref(made);
    }
    Attributes attributes(service, account);
    SecretValue* value = secret->secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                                          static_cast<gssize>(data.size()), "application/octet-stream");
    std::string labelText(label);
    GError* error = nullptr;
    gboolean stored = secret->secret_password_storev_binary_sync(genericPasswordSchema(), attributes.table,
                                                         SECRET_COLLECTION_DEFAULT, labelText.c_str(), value,
                                                         nullptr, &error);
    secret->secret_value_unref(value);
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
