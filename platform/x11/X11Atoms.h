#pragma once

#include <xcb/xcb.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

class X11Connection;

// Atoms by name, interned once per connection and cached: windows, selections and properties
// ask for the same few dozen names again and again.
class X11Atoms final {
 public:
  explicit X11Atoms(X11Connection& connection);

  // The atom of `name`, created on the server when it does not exist yet; XCB_ATOM_NONE only
  // when the server cannot answer.
  xcb_atom_t operator()(std::string_view name);
  // The atom only if the server already knows the name.
  std::optional<xcb_atom_t> existing(std::string_view name);
  // Interns several names in one round trip, for a start-up that needs them all.
  void prefetch(std::initializer_list<std::string_view> names);
  // The name of an atom ("" for one the server does not know).
  std::string name(xcb_atom_t atom);

 private:
  X11Connection& connection_;
  std::unordered_map<std::string, xcb_atom_t> byName_;
  std::unordered_map<xcb_atom_t, std::string> names_;
};

}  // namespace platform
