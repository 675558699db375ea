#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/system/Displays.h"

namespace platform {

// The gamma tables displays showed before we changed them, kept in memory and in a small file
// (a property list under the runtime folder) for as long as any is changed, so that a start
// after a crash can put them back. The file names the X display it belongs to: tables of one
// session are never written to another.
class GammaOriginals final {
 public:
  GammaOriginals(std::filesystem::path file, std::string session);

  // The default file: "gamma-originals.plist" in Kivo's runtime folder; none when there is no
  // usable runtime folder (then the originals live in memory only).
  static std::optional<std::filesystem::path> defaultFile();

  // Keeps a display's original unless one is kept already; writes the file.
  void keep(std::uint32_t key, const GammaChannels& original);
  const std::map<std::uint32_t, GammaChannels>& tables() const { return tables_; }
  // Forgets everything and removes the file (after the tables were put back).
  void clear();

  // The tables a previous run of this session left behind (a crash), read from the file; a
  // file of another session or one that does not decode gives none.
  std::map<std::uint32_t, GammaChannels> leftBehind() const;

 private:
  void save() const;

  std::filesystem::path file_;
  std::string session_;
  std::map<std::uint32_t, GammaChannels> tables_;
};

}  // namespace platform
