#include "shared/DefaultConnection.h"

#include <dlfcn.h>

namespace kivo {

std::optional<std::int32_t> defaultConnection() {
  // A function-local static is initialised exactly once, even when first uses race.
  static const std::optional<std::int32_t> connection = []() -> std::optional<std::int32_t> {
    void* symbol = ::dlsym(RTLD_DEFAULT, "_CGSDefaultConnection");
    if (symbol == nullptr) return std::nullopt;
    auto function = reinterpret_cast<std::int32_t (*)()>(symbol);
    return function();
  }();
  return connection;
}

}  // namespace kivo
