#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/Pasteboard.h"

namespace platform {

// How pasteboard items travel as the targets of an X selection, both ways.
//
// Our items are offered as: plain text as UTF8_STRING and text/plain;charset=utf-8, HTML as
// text/html, RTF as text/rtf, the file URLs of all items together as one text/uri-list, PNG,
// JPEG and TIFF images as image/png, image/jpeg and image/tiff, and every other type (the
// markers of clipboard managers, our source marker, a colour's archive, a web URL) as a private
// target named like the type. The concealed marker is offered as the Linux clipboard managers'
// own hint too (x-kde-passwordManagerHint "secret"), so they leave lent text alone as well.
//
// Another program's targets are read back as items in the order it offers them; a uri-list of
// files becomes one item per file, as the platform lists copied files.
namespace PasteboardTargets {

inline constexpr std::string_view uriList = "text/uri-list";
inline constexpr std::string_view passwordHint = "x-kde-passwordManagerHint";

// The targets that serve these items, in offering order (TARGETS and TIMESTAMP not included).
std::vector<std::string> offered(std::span<const PasteboardItem> items);
// The bytes of one target for these items; none when no item gives it.
std::optional<PasteboardData> serve(std::span<const PasteboardItem> items, std::string_view target);

// The target to ask another program for, to read a type; none when none of its targets carries
// that type.
std::optional<std::string> targetFor(std::string_view type, std::span<const std::string> targets);
// The types of each item that these targets hold. `uris` is the text of the uri-list target
// (or of GNOME's copied-files target) when one is offered and was read: its files make items.
std::vector<std::vector<std::string>> itemTypes(std::span<const std::string> targets,
                                                const std::optional<PasteboardData>& uris);
// The bytes of a type as read from a target, turned into the platform's form (UTF-8 text,
// a single URL); none when they cannot be. Bytes handed over are turned in place where their form
// allows, so that a large text is not copied on the way.
std::optional<PasteboardData> convert(std::string_view type, std::string_view target, PasteboardData bytes);
// The file URLs of a uri-list (or copied-files) text, in order; comments and other schemes left out.
std::vector<std::string> fileURLs(const PasteboardData& uris);

}  // namespace PasteboardTargets
}  // namespace platform
