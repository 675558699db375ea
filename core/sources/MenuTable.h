#pragma once

#include <map>
#include <string>

namespace kivo {

// One string table of menu titles, with its strings per language.
struct MenuTable {
  // Ordered: an app's own table outranks a framework's, which outranks the shared system one.
  enum class Source { app, frameworks, appKit };
  using Strings = std::map<std::string, std::string>;

  Source source = Source::app;
  std::string name;
  std::map<std::string, Strings> languages;  // language code -> key -> text

  friend bool operator==(const MenuTable&, const MenuTable&) = default;
};

}  // namespace kivo
