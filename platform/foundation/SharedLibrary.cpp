#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

Logger librariesLog() {
  auto identifier = Bundle::main().identifier();
  return Logger(identifier && !identifier->empty() ? *identifier : std::string("dk.brenvald.kivo"), "libraries");
}

struct Registry {
  std::mutex mutex;
  // A soname that did not open is kept as null, so that it is tried and logged only once.
  std::map<std::string, std::unique_ptr<SharedLibrary>, std::less<>> opened;
};

Registry& registry() {
  // Never destroyed: features running on worker threads while the program exits still call
  // through the functions they looked up.
  static Registry& shared = *new Registry;
  return shared;
}

}  // namespace

const SharedLibrary* SharedLibrary::open(std::string_view soname) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (auto found = r.opened.find(soname); found != r.opened.end()) return found->second.get();
  // Local: the library's symbols stay out of the global scope, so that nothing else in the
  // process binds to them by accident. Now: a library that lacks a symbol it needs fails here,
  // not in the middle of a call.
  void* handle = ::dlopen(std::string(soname).c_str(), RTLD_NOW | RTLD_LOCAL);
  std::unique_ptr<SharedLibrary> library;
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    librariesLog().error("Biblioteket " + std::string(soname) + " kunne ikke indlæses: " +
                         (reason != nullptr ? reason : "ukendt fejl"));
  } else {
    library.reset(new SharedLibrary(std::string(soname), handle));
  }
  auto* answer = library.get();
  r.opened.emplace(std::string(soname), std::move(library));
  return answer;
}

void* SharedLibrary::address(const char* name) const {
  // dlerror's text is per thread; it is cleared first so that a null symbol value is not
  // mistaken for a missing one. None of the symbols we look up is null when present.
  ::dlerror();
  void* symbol = ::dlsym(handle_, name);
  if (symbol == nullptr) librariesLog().error("Biblioteket " + soname_ + " mangler " + name);
  return symbol;
}

}  // namespace platform
