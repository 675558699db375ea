#include "platform/system/SystemPlatform.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Registry {
  // Recursive, because making one area may ask for another (the window list reads the screens).
  std::recursive_mutex mutex;
  X11Connection* connection = nullptr;
  // In the order the areas were made, so that stop() ends them newest first.
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> areas;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: areas may be asked for during exit
  return *instance;
}

void endAll(Registry& r) {
  // Taken out of the registry first, so an area that asks for another while ending finds a fresh
  // table rather than a half-destroyed one.
  auto areas = std::move(r.areas);
  r.areas.clear();
  while (!areas.empty()) areas.pop_back();
}

}  // namespace

void SystemPlatform::startSimulated() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  endAll(r);
  r.connection = nullptr;
}

void SystemPlatform::startReal(X11Connection& connection) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  endAll(r);
  r.connection = &connection;
}

void SystemPlatform::stop() { startSimulated(); }

SystemPlatform::Kind SystemPlatform::kind() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.connection != nullptr ? Kind::real : Kind::simulated;
}

void* SystemPlatform::area(std::type_index type, Factory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = std::ranges::find(r.areas, type, &std::pair<std::type_index, std::shared_ptr<void>>::first);
  if (found != r.areas.end()) return found->second.get();
  std::shared_ptr<void> made = factory(r.connection);
  void* result = made.get();
  r.areas.emplace_back(type, std::move(made));
  return result;
}

void SystemPlatform::replace(std::type_index type, std::shared_ptr<void> instance) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = std::ranges::find(r.areas, type, &std::pair<std::type_index, std::shared_ptr<void>>::first);
  std::shared_ptr<void> previous;
  if (found != r.areas.end()) {
    previous = std::exchange(found->second, std::move(instance));
  } else {
    r.areas.emplace_back(type, std::move(instance));
  }
}

}  // namespace platform
