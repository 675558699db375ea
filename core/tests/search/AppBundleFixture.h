/*
 * Writes a small application bundle to disk: an Info.plist, an optional table of localized names
 * and one strings file per language folder. A test fills in the fields and then calls write, which
 * changes none of them, so one fixture can be written several times.
 */
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/tests/search/TemporaryFolder.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

namespace kivo::testing {

// A tiny application bundle as the platform lays one out, written into a test's folder.
struct AppBundleFixture {
  platform::PlistDictionary info;
  platform::PropertyList::Format infoFormat = platform::PropertyList::Format::binary;
  std::optional<platform::PlistDictionary> loctable;   // language → name keys
  std::map<std::string, std::string> stringsFiles;     // language → text of InfoPlist.strings
  // Applies to all the strings files of the bundle; otherwise their text is written as it stands.
  bool stringsInUtf16 = false;

  std::filesystem::path write(const std::filesystem::path& folder, const std::string& fileName) const {
    auto bundle = folder / fileName;
    auto resources = bundle / "Contents" / "Resources";
    std::filesystem::create_directories(resources);
    // The encoded result is dereferenced directly, so info must hold only values that infoFormat
    // can express.
    writeBytes(bundle / "Contents" / "Info.plist", *platform::PropertyList::encode(info, infoFormat));
    if (loctable) {
      writeBytes(resources / "InfoPlist.loctable",
                 *platform::PropertyList::encode(*loctable, platform::PropertyList::Format::binary));
    }
    for (const auto& [language, text] : stringsFiles) {
      auto file = resources / (language + ".lproj") / "InfoPlist.strings";
      std::filesystem::create_directories(file.parent_path());
      if (!stringsInUtf16) {
        writeText(file, text);
        continue;
      }
      // UTF-16 with the low byte first, announced by the mark FF FE: U+00E9 becomes E9 00.
      platform::PlistData bytes{0xFF, 0xFE};
      for (char16_t unit : platform::StringsFile::utf16FromUtf8(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
      }
      writeBytes(file, bytes);
    }
    return bundle;
  }

  static void writeBytes(const std::filesystem::path& path, const platform::PlistData& bytes) {
    // Opening a stream creates no folders, so the parent is made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace kivo::testing
