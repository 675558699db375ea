#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/clipboard/ClipContent.h"
#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipLifetime.h"
#include "core/clipboard/ClipPreview.h"
#include "core/clipboard/ClipboardCipher.h"
#include "core/clipboard/ClipboardStoreFailure.h"
#include "core/clipboard/NewClip.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/SymmetricKey.h"

namespace kivo {

class ClipboardDatabase;

// The clipboard history on disk, encrypted: the database "clipboard.sqlite" with one table of
// sealed clips, and the folder "clipboard-images" with one sealed file per image clip. Nothing
// is kept open: every operation opens the database, sets it up, works and closes it. Only its
// owner calls it, one operation at a time.
class ClipboardStore final {
 public:
  using Failure = ClipboardStoreFailure;
  template <typename T>
  using Result = std::expected<T, Failure>;
  using Lifetime = std::function<ClipLifetime(ClipGroup)>;

  static constexpr std::string_view databaseName = "clipboard.sqlite";
  static constexpr std::string_view imagesName = "clipboard-images";

  // Touches no file. Files are reached through `files` (the default file manager unless a
  // caller gives its own).
  ClipboardStore(const std::filesystem::path& directory, const platform::SymmetricKey& masterKey,
                 platform::FileManager& files = platform::defaultFileManager());

  // Inserts the clip, then runs the retention pass on the same connection. The id, or none
  // for a clip over its group's byte budget (the pass still runs). The clip is taken, not
  // copied: each of its parts is let go as soon as its stored form is made, so a large clip
  // costs about two copies of itself at the most.
  [[nodiscard]] Result<std::optional<std::int64_t>> save(NewClip clip, platform::PlistDate at, const Lifetime& lifetime);
  // The insertion alone. A clip whose digest is stored already updates that row.
  [[nodiscard]] Result<std::optional<std::int64_t>> insert(NewClip clip, platform::PlistDate at);
  // Marks a clip as captured at `at`; an unknown id changes nothing.
  [[nodiscard]] Result<void> touch(std::int64_t id, platform::PlistDate at);
  // The retention pass alone; the number of clips removed.
  [[nodiscard]] Result<std::int64_t> applyRetention(platform::PlistDate at, const Lifetime& lifetime);
  [[nodiscard]] Result<void> remove(std::int64_t id);
  // Every clip and the image folder.
  [[nodiscard]] Result<void> removeAll();
  // Newest first, the larger id first among equal times; rows that do not open are left out.
  [[nodiscard]] Result<std::vector<ClipPreview>> list(std::optional<std::int64_t> limit = std::nullopt);
  // How many clips are stored; needs no key.
  [[nodiscard]] Result<std::int64_t> count();
  // None when no clip has the id.
  [[nodiscard]] Result<std::optional<ClipContent>> content(std::int64_t id);

  const std::filesystem::path& databaseURL() const { return databaseURL_; }
  const std::filesystem::path& imagesURL() const { return imagesURL_; }
  const ClipboardCipher& cipher() const { return cipher_; }

  // Removes the temporaries that image writes killed half-way left in the image folder (older
  // than a minute, and none a write of this process is filling); the owner calls it when it
  // opens the store. The database and its journal are SQLite's and are left to it.
  void removeStaleTemporaries();

  // 64 lower-case hexadecimal digits: the name of an image clip's file.
  static std::string hex(const ClipboardCipher::Digest& digest);

 private:
  template <typename T>
  Result<T> withDatabase(const std::function<Result<T>(ClipboardDatabase&)>& body);
  // Empties the clip as it goes.
  Result<std::optional<std::int64_t>> insertOn(ClipboardDatabase& database, NewClip& clip, platform::PlistDate at);
  Result<std::int64_t> retentionOn(ClipboardDatabase& database, platform::PlistDate at, const Lifetime& lifetime);
  // The pass from the indexes alone, when only the limit on the number of clips can remove any;
  // none when the whole pass must decide.
  Result<std::optional<std::int64_t>> quickRetentionOn(ClipboardDatabase& database, platform::PlistDate at,
                                                       const Lifetime& lifetime);
  Result<std::int64_t> fullRetentionOn(ClipboardDatabase& database, platform::PlistDate at, const Lifetime& lifetime);
  Result<void> deleteRows(ClipboardDatabase& database, const std::vector<std::int64_t>& ids);
  Result<void> writeImage(std::span<const std::uint8_t> sealed, const std::string& name);
  Result<void> removeImage(const std::string& name);
  void sweepImages(const std::vector<std::string>& keep);

  // What a save's transaction leaves to do with the image files once it has committed.
  struct FileCleanup {
    std::vector<std::string> remove;
    std::optional<std::vector<std::string>> keep;
  };

  std::filesystem::path databaseURL_;
  std::filesystem::path imagesURL_;
  ClipboardCipher cipher_;
  platform::FileManager* files_;
  FileCleanup* deferred_ = nullptr;  // set during a save's transaction
};

}  // namespace kivo
