/*
 * Reads the desktop settings that an XSETTINGS manager publishes as a property on its own window.
 * current() finds the manager through the selection it owns for the screen, fetches the property
 * and hands its bytes to parse(), which walks them with a Reader in the list's byte order. The
 * Reader's reading methods check no bounds, so parse() has to prove the room before it reads. A
 * list that breaks off or holds an unknown type yields nothing at all, which current() turns into
 * an empty list.
 */
#include "platform/x11/X11Settings.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Connection.h"

namespace platform::X11Settings {
namespace {

// Reads the list's numbers in its own byte order, never past its end.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

  // Subtracting at_ from the size, rather than adding count to at_, keeps a huge length from
  // wrapping round; it relies on at_ never passing the end.
  bool has(std::size_t count) const { return count <= bytes_.size() - at_; }
  std::uint8_t byte() { return bytes_[at_++]; }
  std::uint16_t read16() {
    std::uint16_t b0 = bytes_[at_], b1 = bytes_[at_ + 1];
    at_ += 2;
    return static_cast<std::uint16_t>(big_ ? (b0 << 8 | b1) : (b1 << 8 | b0));
  }
  std::uint32_t read32() {
    std::uint32_t b0 = bytes_[at_], b1 = bytes_[at_ + 1], b2 = bytes_[at_ + 2], b3 = bytes_[at_ + 3];
    at_ += 4;
    return big_ ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  }
  std::string text(std::size_t length) {
    std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return out;
  }
  // Strings are padded to a multiple of four bytes.
  bool skipPadding(std::size_t length) {
    // A length of 5 needs 3 more bytes; for a length of 8 the outer remainder turns 4 into 0.
    std::size_t padding = (4 - length % 4) % 4;
    if (!has(padding)) return false;
    at_ += padding;
    return true;
  }
  void skip(std::size_t count) { at_ += count; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<List> parse(std::span<const std::uint8_t> bytes) {
  // Byte order, 3 unused, serial, count; then each setting: type, unused, name length, the name,
  // last-change serial, and its value.
  if (bytes.size() < 12 || bytes[0] > 1) return std::nullopt;
  Reader in(bytes, bytes[0] == 1);
  in.skip(8);
  std::uint32_t count = in.read32();
  List list;
  // The count only bounds the loop and reserves nothing, so one that is too large ends at the
  // has() check below.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!in.has(4)) return std::nullopt;
    std::uint8_t type = in.byte();
    in.skip(1);
    std::size_t nameLength = in.read16();
    if (!in.has(nameLength)) return std::nullopt;
    std::string name = in.text(nameLength);
    if (!in.skipPadding(nameLength) || !in.has(4)) return std::nullopt;
    in.skip(4);
    switch (type) {
      case 0:
        if (!in.has(4)) return std::nullopt;
        list[name] = static_cast<std::int32_t>(in.read32());
        break;
      case 1: {
        if (!in.has(4)) return std::nullopt;
        std::size_t length = in.read32();
        if (!in.has(length)) return std::nullopt;
        list[name] = in.text(length);
        if (!in.skipPadding(length)) return std::nullopt;
        break;
      }
      case 2: {
        if (!in.has(8)) return std::nullopt;
        Colour colour;
        colour.red = in.read16();
        colour.green = in.read16();
        colour.blue = in.read16();
        colour.alpha = in.read16();
        list[name] = colour;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return list;
}

List current(X11Connection& connection) {
  auto& atoms = connection.atoms();
  int screen = 0;
  const std::string& display = connection.displayName();
  // The screen number follows a dot after the colon: ":1.2" gives 2, while ":1" and
  // "host.example:0" stay at 0.
  if (auto dot = display.rfind('.'); dot != std::string::npos && dot > display.rfind(':')) {
    screen = std::atoi(display.c_str() + dot + 1);
  }
  auto owner = connection.reply(
      xcb_get_selection_owner(connection.xcb(), atoms("_XSETTINGS_S" + std::to_string(screen))),
      xcb_get_selection_owner_reply);
  if (!owner || (*owner)->owner == XCB_NONE) return {};
  xcb_atom_t property = atoms("_XSETTINGS_SETTINGS");
  // The length is in units of four bytes, so up to 262144 bytes are fetched. The property's type
  // has the same name as the property.
  auto reply = connection.reply(xcb_get_property(connection.xcb(), 0, (*owner)->owner, property, property, 0, 1u << 16),
                                xcb_get_property_reply);
  // A property that is not set comes back with format 0 and ends here too.
  if (!reply || (*reply)->format != 8) return {};
  // The span points into the reply, which must outlive parse(); the list that comes back holds
  // copies.
  std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(xcb_get_property_value(reply->get())),
                                      static_cast<std::size_t>(xcb_get_property_value_length(reply->get())));
  return parse(bytes).value_or(List{});
}

std::optional<std::int32_t> integer(const List& list, std::string_view name) {
  auto found = list.find(name);
  if (found == list.end()) return std::nullopt;
  // A setting of another type counts as absent; nothing is converted.
  if (const auto* value = std::get_if<std::int32_t>(&found->second)) return *value;
  return std::nullopt;
}

std::optional<std::string> string(const List& list, std::string_view name) {
  auto found = list.find(name);
  if (found == list.end()) return std::nullopt;
  if (const auto* value = std::get_if<std::string>(&found->second)) return *value;
  return std::nullopt;
}

}  // namespace platform::X11Settings
