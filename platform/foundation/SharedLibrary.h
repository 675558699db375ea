#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A shared library the program opens itself, the first time a feature needs it, instead of having
// the loader map it at start: most of what we link (the cipher, the keyring, other apps' menus,
// databases, feeds) is not used by a start and a first show, and every linked library costs
// resident memory whether it is called or not. A library once opened stays open for the life of
// the process; features keep the typed functions they look up.
class SharedLibrary final {
 public:
  // The library by its soname ("libsqlite3.so.0"), opened once for the whole process whichever
  // thread asks first; later calls answer the same one. None when it cannot be opened: that is
  // logged once, and the feature answers its own failure.
  static const SharedLibrary* open(std::string_view soname);

  const std::string& soname() const { return soname_; }

  // The address of a symbol, or null (logged) when the library lacks it.
  void* address(const char* name) const;

  // Looks up each (pointer, name) pair into its typed pointer: functions, or data as a pointer
  // to it. False when any is missing; every missing one is logged, the others are still set.
  template <class Symbol>
  bool bind(Symbol*& target, const char* name) const {
    target = reinterpret_cast<Symbol*>(address(name));
    return target != nullptr;
  }
  template <class Symbol, class... Rest>
  bool bind(Symbol*& target, const char* name, Rest&&... rest) const {
    bool first = bind(target, name);
    bool others = bind(std::forward<Rest>(rest)...);
    return first && others;
  }

  // The functions a feature calls, as a table of typed pointers (`Table`), looked up the first
  // time the table is asked for and kept for the process. `bindAll(library, table)` binds every
  // member (with bind) and says whether all were found. None (logged) when the library or any of
  // them is missing.
  template <class Table, class BindAll>
  static const Table* functions(std::string_view soname, BindAll bindAll) {
    static const std::optional<Table> loaded = [&]() -> std::optional<Table> {
      const SharedLibrary* library = open(soname);
      Table table;
      if (library == nullptr || !bindAll(*library, table)) return std::nullopt;
      return table;
    }();
    return loaded ? &*loaded : nullptr;
  }

  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

 private:
  SharedLibrary(std::string soname, void* handle) : soname_(std::move(soname)), handle_(handle) {}

  std::string soname_;
  void* handle_;
};

}  // namespace platform
