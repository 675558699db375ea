/*
 * Keeps clips in an SQLite table with their summary and content sealed, except that an image's
 * content lies in a file of its own, named by the hex form of its digest. Operations on rows go
 * through withDatabase, which opens the database, prepares it, runs the body and closes it again.
 * The digest identifies a clip, so storing the same content again refreshes the existing row.
 * While save runs its transaction, deferred_ points to a list of image files to clean up, and none
 * of them is removed before the commit has succeeded.
 */
#include "core/clipboard/ClipboardStore.h"

#include <cerrno>
#include <chrono>
#include <set>

#include "core/clipboard/ClipboardDatabase.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardRetention.h"

namespace kivo {
namespace {

using Parameter = ClipboardDatabase::Parameter;
using Bytes = std::vector<std::uint8_t>;

// The bytes column counts both sealed parts, also for an image whose content is in a file, so the
// budgets cover the image files as well.
constexpr std::string_view createTable =
    "CREATE TABLE IF NOT EXISTS clips (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    captured_at REAL NOT NULL,\n"
    "    grp INTEGER NOT NULL,\n"
    "    bytes INTEGER NOT NULL,\n"
    "    digest BLOB NOT NULL UNIQUE,\n"
    "    summary BLOB NOT NULL,\n"
    "    content BLOB NOT NULL\n"
    ")";
// SQLite can walk an index in both directions, so this one serves the newest-first listing as well
// as the search for the oldest clips beyond the limit.
constexpr std::string_view createIndex = "CREATE INDEX IF NOT EXISTS clips_captured ON clips (captured_at DESC)";
// Lets a retention pass find each group's oldest clip, and the image clips, without reading the
// table: a copy then costs the same with ten thousand clips kept as with none.
constexpr std::string_view createGroupIndex = "CREATE INDEX IF NOT EXISTS clips_group ON clips (grp, captured_at)";

// The span only borrows the bytes: the vector must outlive it.
std::span<const std::uint8_t> span(const Bytes& bytes) { return bytes; }
std::span<const std::uint8_t> span(const ClipboardCipher::Digest& digest) { return digest; }

// A stored group number: 2 is files, 1 images, anything else text.
ClipGroup storedGroup(std::int64_t value) {
  return value == 2 ? ClipGroup::files : value == 1 ? ClipGroup::images : ClipGroup::text;
}

// An error code of 0 would read as success, so it is reported as a general input/output error.
ClipboardStoreFailure fileFailure(int error) { return ClipboardStoreFailure::fileSystem(error == 0 ? EIO : error); }
ClipboardStoreFailure fileFailure(const platform::FileFailure& failure) { return fileFailure(failure.code); }

}  // namespace

// Only the address of the file manager is kept, so it must outlive the store. The database folder
// is not made here but by withDatabase.
ClipboardStore::ClipboardStore(const std::filesystem::path& directory, const platform::SymmetricKey& masterKey,
                               platform::FileManager& files)
    : databaseURL_(directory / databaseName), imagesURL_(directory / imagesName), cipher_(masterKey), files_(&files) {}

void ClipboardStore::removeStaleTemporaries() {
  constexpr std::chrono::seconds staleAge{60};
  auto isImageName = [](std::string_view name) {
    // This is the form hex gives a name: 64 lower-case digits for a digest of 32 bytes.
    return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  };
  // Nothing is lost when this fails: the temporaries only take room until the next opening.
  (void)files_->removeStaleTemporaries(imagesURL_, isImageName, staleAge);
}

std::string ClipboardStore::hex(const ClipboardCipher::Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string name;
  name.reserve(64);
  for (auto byte : digest) {
    // The high half comes first and a zero is written out, so byte 0x0a gives "0a" and each byte
    // takes exactly two characters.
    name.push_back(digits[byte >> 4]);
    name.push_back(digits[byte & 15]);
  }
  return name;
}

template <typename T>
ClipboardStore::Result<T> ClipboardStore::withDatabase(const std::function<Result<T>(ClipboardDatabase&)>& body) {
  // SQLite creates a missing database file but not a missing folder. Mode 0700 keeps the folder to
  // its owner.
  if (auto created = files_->createDirectory(databaseURL_.parent_path(), true, 0700); !created) {
    return std::unexpected(fileFailure(created.error()));
  }
  ClipboardDatabase database;
  if (auto opened = database.open(databaseURL_); !opened) {
    return std::unexpected(opened.error());
  }
  // The synchronous and secure_delete settings belong to a connection, not to the file, so they
  // are set again at each opening. With secure_delete on, SQLite overwrites deleted content with
  // zeros. The create statements change nothing when the table and indexes are there.
  for (std::string_view statement : {std::string_view("PRAGMA journal_mode = DELETE"),
                                     std::string_view("PRAGMA synchronous = FULL"),
                                     std::string_view("PRAGMA secure_delete = ON"), createTable, createIndex,
                                     createGroupIndex}) {
    if (auto done = database.execute(statement); !done) {
      database.close();
      return std::unexpected(done.error());
    }
  }
  // The result is handed out after the database is closed, so a body must return values that do
  // not refer to the database or its rows.
  auto result = body(database);
  database.close();
  return result;
}

// Gives the id of the new or refreshed row, or no id when the clip alone exceeds its group's
// budget. The clip is used up on the way: its identity is emptied and its content moved from, so
// callers cannot use it again.
ClipboardStore::Result<std::optional<std::int64_t>> ClipboardStore::insertOn(ClipboardDatabase& database,
                                                                            NewClip& clip, platform::PlistDate at) {
  // A large clip would otherwise be held many times over on its way in: each form is made
  // from the one before, which is let go at once.
  ClipGroup clipGroup = group(clip.summary.kind);
  auto digest = cipher_.digest(clip.summary.kind, clip.identity);
  if (!digest) {
    return std::unexpected(digest.error());
  }
  // Swapping with an empty vector gives the memory back at once, where clear() would keep the
  // capacity.
  Bytes().swap(clip.identity);
  auto summaryPlist = clip.summary.encoded();
  if (!summaryPlist) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  auto sealedSummary = cipher_.seal(*summaryPlist);
  if (!sealedSummary) {
    return std::unexpected(sealedSummary.error());
  }
  summaryPlist.reset();
  auto contentPlist = std::move(clip.content).encoded();
  if (!contentPlist) {
    return std::unexpected(ClipboardStoreFailure::sealing());
  }
  auto sealedContent = cipher_.seal(*contentPlist);
  if (!sealedContent) {
    return std::unexpected(sealedContent.error());
  }
  contentPlist.reset();
  auto bytes = static_cast<std::int64_t>(sealedSummary->size() + sealedContent->size());
  // The clip is refused before anything is written. Once stored, it would overflow its group in
  // the retention pass and take every older clip of that group with it. A clip of exactly the
  // budget is still accepted.
  if (bytes > ClipboardHistory::byteBudget(clipGroup)) {
    return std::optional<std::int64_t>();
  }
  const bool isImage = clipGroup == ClipGroup::images;
  const Bytes noBytes;
  // An image's sealed bytes go to its file and the column stays empty. The span borrows from
  // noBytes or sealedContent, so both must live until the statement has run.
  std::span<const std::uint8_t> contentColumn = isImage ? span(noBytes) : span(*sealedContent);
  const std::string name = hex(*digest);

  std::optional<std::int64_t> existing;
  Parameter digestParameter = span(*digest);
  // The digest column is unique, so at most one row can match.
  auto found = database.query("SELECT id FROM clips WHERE digest = ?", std::span(&digestParameter, 1),
                              [&](const ClipboardDatabase::Row& row) {
                                if (!existing) existing = row.integer(0);
                              });
  if (!found) {
    return std::unexpected(found.error());
  }
  if (existing) {
    // The stored image file holds the same content under the same digest, so it normally
    // stays. When it is gone or cut short, the row would list a clip that can never be read:
    // write the file again before reporting success.
    if (isImage) {
      // A file counts as intact only when it is a regular file as long as the content just sealed.
      // Its bytes are not compared.
      auto status = files_->status(imagesURL_ / name);
      if (!status || !status->isRegular() || status->size != sealedContent->size()) {
        if (auto written = writeImage(*sealedContent, name); !written) {
          return std::unexpected(written.error());
        }
      }
    }
    // The values follow the order of the question marks, with the id last. The group and digest of
    // the row stay as they are.
    const Parameter parameters[] = {at.secondsSinceReferenceDate, bytes, span(*sealedSummary), contentColumn,
                                    *existing};
    if (auto updated = database.execute(
            "UPDATE clips SET captured_at = ?, bytes = ?, summary = ?, content = ? WHERE id = ?", parameters);
        !updated) {
      return std::unexpected(updated.error());
    }
    return existing;
  }
  if (isImage) {
    // The file is written before the row. If the write fails no row is made, and if the process
    // ends in between, only a stray file is left for a later sweep. The other order could leave a
    // row whose image does not exist.
    if (auto written = writeImage(*sealedContent, name); !written) {
      return std::unexpected(written.error());
    }
  }
  const Parameter parameters[] = {at.secondsSinceReferenceDate, rawValue(clipGroup), bytes, span(*digest),
                                  span(*sealedSummary), contentColumn};
  auto inserted = database.execute(
      "INSERT INTO clips (captured_at, grp, bytes, digest, summary, content)\nVALUES (?, ?, ?, ?, ?, ?)", parameters);
  // No row had this digest, so the file just written belongs to nothing and can go.
  if (!inserted) {
    if (isImage) {
      (void)removeImage(name);
    }
    return std::unexpected(inserted.error());
  }
  return database.lastInsertedRowId();
}

// Inserts without retention and without a transaction around the statements, so each one commits
// by itself.
ClipboardStore::Result<std::optional<std::int64_t>> ClipboardStore::insert(NewClip clip, platform::PlistDate at) {
  return withDatabase<std::optional<std::int64_t>>(
      [&](ClipboardDatabase& database) { return insertOn(database, clip, at); });
}

ClipboardStore::Result<std::optional<std::int64_t>> ClipboardStore::save(NewClip clip, platform::PlistDate at,
                                                                        const Lifetime& lifetime) {
  return withDatabase<std::optional<std::int64_t>>(
      [&](ClipboardDatabase& database) -> Result<std::optional<std::int64_t>> {
        // The copy and the clips it pushes out are one transaction: one commit, whose cost
        // does not grow with the history, and a kill leaves either both or neither. Files of
        // removed images go only once the rows are gone for good.
        bool together = database.execute("BEGIN IMMEDIATE").has_value();
        FileCleanup cleanup;
        // When the transaction could not be started, the steps below still run, each committing on
        // its own, and deferred_ stays null so that image files are removed directly. Otherwise
        // deleteRows and sweepImages only note their work in cleanup.
        if (together) deferred_ = &cleanup;
        auto inserted = insertOn(database, clip, at);
        // Retention runs whether or not the insertion worked; its failure is the one reported.
        auto pruned = retentionOn(database, at, lifetime);
        // The pointer must not outlive cleanup, which is local. It also has to be null before the
        // sweep below, which would otherwise only note its list again.
        deferred_ = nullptr;
        if (together) {
          // The commit also follows a failed insertion or a failed retention. The first leaves no
          // new row and the second has rolled back its own savepoint, so what did succeed is kept.
          if (auto committed = database.execute("COMMIT"); !committed) {
            (void)database.execute("ROLLBACK");
            // The rows are back as they were, so cleanup is dropped and their image files stay. A
            // file newly written for this clip is then a stray for a later sweep.
            return std::unexpected(committed.error());
          }
          // These names need their own removal: the keep list was read before the deletions and
          // can still contain them.
          for (const auto& name : cleanup.remove) {
            (void)removeImage(name);
          }
          if (cleanup.keep) sweepImages(*cleanup.keep);
        }
        if (!pruned) {
          return std::unexpected(pruned.error());
        }
        return inserted;
      });
}

ClipboardStore::Result<std::int64_t> ClipboardStore::retentionOn(ClipboardDatabase& database, platform::PlistDate at,
                                                                const Lifetime& lifetime) {
  // An empty value inside a successful result means undecided, which is different from 0, meaning
  // nothing had to be deleted. Only the undecided case goes on to the full pass.
  auto quick = quickRetentionOn(database, at, lifetime);
  if (!quick) {
    return std::unexpected(quick.error());
  }
  if (*quick) {
    return **quick;
  }
  return fullRetentionOn(database, at, lifetime);
}

// Gives the number of deleted clips, or an empty value when the full pass must decide. Nothing is
// changed until all the checks are through, so the full pass always starts from an untouched
// table.
ClipboardStore::Result<std::optional<std::int64_t>> ClipboardStore::quickRetentionOn(ClipboardDatabase& database,
                                                                                   platform::PlistDate at,
                                                                                   const Lifetime& lifetime) {
  // The whole pass reads and sorts every row. Mostly nothing is too old and no group is over
  // its budget, and then only the limit on the number of clips can remove any: the oldest ones
  // beyond it. That is found from the indexes; anything else goes the whole way.
  std::optional<std::int64_t> none;
  // Each row is passed to `read`, which stores into a local variable. Without a row that variable
  // keeps its starting value: `oldest` stays empty for a group that has no clips.
  auto single = [&](std::string_view sql, std::span<const Parameter> parameters,
                    auto read) -> Result<void> {
    return database.query(sql, parameters, [&](const ClipboardDatabase::Row& row) { read(row); });
  };
  bool odd = false;
  if (auto done = single("SELECT 1 FROM clips WHERE grp < 0 OR grp > 2 LIMIT 1", {},
                         [&](const ClipboardDatabase::Row&) { odd = true; });
      !done) {
    return std::unexpected(done.error());
  }
  if (odd) return none;  // group numbers this store never writes: the whole pass sorts them out
  for (auto clipGroup : allClipGroups) {
    Parameter groupParameter = static_cast<std::int64_t>(rawValue(clipGroup));
    std::optional<double> oldest;
    if (auto done = single("SELECT captured_at FROM clips WHERE grp = ? ORDER BY captured_at LIMIT 1",
                           std::span(&groupParameter, 1),
                           [&](const ClipboardDatabase::Row& row) { oldest = row.real(0); });
        !done) {
      return std::unexpected(done.error());
    }
    // If the oldest clip is within the lifetime, so are all newer ones of the group. The
    // comparison is the same as in the full pass: a clip exactly as old as its lifetime stays.
    if (oldest && at.secondsSinceReferenceDate - *oldest > seconds(lifetime(clipGroup))) return none;
  }
  // A group over its budget. Text and file clips keep both their sealed parts in the database,
  // so they cannot hold more bytes than its file has; only a larger file is added up.
  std::int64_t fileBytes = 0;
  // Free pages count here too, so the figure can be too high but not too low. Too high only costs
  // an addition that was not needed.
  if (auto done = single("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()", {},
                         [&](const ClipboardDatabase::Row& row) { fileBytes = row.integer(0); });
      !done) {
    return std::unexpected(done.error());
  }
  for (auto clipGroup : allClipGroups) {
    // Image contents lie outside the database, so its size says nothing about them and their bytes
    // are always added up.
    if (clipGroup != ClipGroup::images && fileBytes <= ClipboardHistory::byteBudget(clipGroup)) continue;
    Parameter groupParameter = static_cast<std::int64_t>(rawValue(clipGroup));
    std::int64_t total = 0;
    // SQLite's total() gives a floating-point 0.0 for no rows, where sum() would give NULL, hence
    // the read as a real number.
    if (auto done = single("SELECT total(bytes) FROM clips WHERE grp = ?", std::span(&groupParameter, 1),
                           [&](const ClipboardDatabase::Row& row) { total = static_cast<std::int64_t>(row.real(0)); });
        !done) {
      return std::unexpected(done.error());
    }
    if (total > ClipboardHistory::byteBudget(clipGroup)) return none;
  }
  std::int64_t count = 0;
  if (auto done = single("SELECT count(*) FROM clips", {},
                         [&](const ClipboardDatabase::Row& row) { count = row.integer(0); });
      !done) {
    return std::unexpected(done.error());
  }
  std::vector<std::int64_t> ids;
  if (count > ClipboardHistory::maxClips) {
    // If the limit were 1000 and 1003 clips were stored, this would be 3 and the three oldest
    // would go.
    const Parameter beyond[] = {count - ClipboardHistory::maxClips};
    // This is the exact reverse of the order in ClipboardRetention::expired, equal dates included,
    // so both ways remove the same clips.
    if (auto done = single("SELECT id FROM clips ORDER BY captured_at ASC, id ASC LIMIT ?", beyond,
                           [&](const ClipboardDatabase::Row& row) { ids.push_back(row.integer(0)); });
        !done) {
      return std::unexpected(done.error());
    }
  }
  // The names of the image files that have a row, read before the deletion below. An image among
  // the ids is still listed here, and deleteRows takes care of its file.
  std::vector<std::string> keep;
  const Parameter images[] = {static_cast<std::int64_t>(rawValue(ClipGroup::images))};
  if (auto done = single("SELECT digest FROM clips WHERE grp = ?", images,
                         [&](const ClipboardDatabase::Row& row) {
                           auto digest = row.blob(0);
                           ClipboardCipher::Digest fixed{};
                           // A digest of another length gives no valid file name and is left out.
                           if (digest.size() == fixed.size()) {
                             std::copy(digest.begin(), digest.end(), fixed.begin());
                             keep.push_back(hex(fixed));
                           }
                         });
      !done) {
    return std::unexpected(done.error());
  }
  // Rows go before files: when the deletion fails, the image folder has not been touched.
  if (auto deleted = deleteRows(database, ids); !deleted) {
    return std::unexpected(deleted.error());
  }
  sweepImages(keep);
  return static_cast<std::int64_t>(ids.size());
}

ClipboardStore::Result<std::int64_t> ClipboardStore::fullRetentionOn(ClipboardDatabase& database,
                                                                    platform::PlistDate at, const Lifetime& lifetime) {
  std::vector<ClipboardRetention::Row> rows;
  std::vector<std::string> keep;
  auto read = database.query("SELECT id, grp, captured_at, bytes, digest FROM clips", {},
                             [&](const ClipboardDatabase::Row& row) {
                               // A number outside the known groups becomes text here, because the
                               // retention pass uses the group as an index into arrays of three.
                               ClipGroup rowGroup = storedGroup(row.integer(1));
                               rows.push_back({row.integer(0), rowGroup, platform::PlistDate{row.real(2)},
                                               row.integer(3)});
                               if (rowGroup == ClipGroup::images) {
                                 auto digest = row.blob(4);
                                 ClipboardCipher::Digest fixed{};
                                 if (digest.size() == fixed.size()) {
                                   std::copy(digest.begin(), digest.end(), fixed.begin());
                                   keep.push_back(hex(fixed));
                                 }
                               }
                             });
  if (!read) {
    return std::unexpected(read.error());
  }
  // Date, bytes and group are all it needs, so no clip is unsealed to decide what goes.
  auto ids = ClipboardRetention::expired(rows, at, lifetime, ClipboardHistory::byteBudget, ClipboardHistory::maxClips);
  if (auto deleted = deleteRows(database, ids); !deleted) {
    return std::unexpected(deleted.error());
  }
  sweepImages(keep);
  return static_cast<std::int64_t>(ids.size());
}

// Outside a save deferred_ is null, so the deletions get a transaction of their own and the files
// are removed right after it.
ClipboardStore::Result<std::int64_t> ClipboardStore::applyRetention(platform::PlistDate at, const Lifetime& lifetime) {
  return withDatabase<std::int64_t>([&](ClipboardDatabase& database) { return retentionOn(database, at, lifetime); });
}

// Deletes all the given rows or none. The names of the image files are gathered on the way, but
// the files go only after the transaction has ended well, since a rollback brings back rows but
// not files.
ClipboardStore::Result<void> ClipboardStore::deleteRows(ClipboardDatabase& database,
                                                       const std::vector<std::int64_t>& ids) {
  if (ids.empty()) {
    return {};
  }
  std::vector<std::string> images;
  // Inside a save's transaction the deletions are a savepoint of it.
  const bool nested = deferred_ != nullptr;
  auto transaction = [&]() -> Result<void> {
    // SQLite does not allow BEGIN inside a transaction, but a savepoint may be set there and
    // undone without losing the insertion before it.
    if (auto begun = database.execute(nested ? "SAVEPOINT pruning" : "BEGIN IMMEDIATE"); !begun) {
      return begun;
    }
    for (std::int64_t id : ids) {
      Parameter idParameter = id;
      std::optional<std::pair<ClipGroup, Bytes>> row;
      // The digest has to be read before the row goes, as it is the only way to the file name. An
      // unknown id finds no row, deletes nothing and is not a failure.
      auto found = database.query("SELECT grp, digest FROM clips WHERE id = ?", std::span(&idParameter, 1),
                                  [&](const ClipboardDatabase::Row& r) {
                                    if (!row) row.emplace(storedGroup(r.integer(0)), r.blob(1));
                                  });
      if (!found) {
        return found;
      }
      if (auto deleted = database.execute("DELETE FROM clips WHERE id = ?", std::span(&idParameter, 1)); !deleted) {
        return deleted;
      }
      if (row && row->first == ClipGroup::images && row->second.size() == 32) {
        ClipboardCipher::Digest digest{};
        std::copy(row->second.begin(), row->second.end(), digest.begin());
        images.push_back(hex(digest));
      }
    }
    // RELEASE only merges the deletions into the save's transaction. They become lasting with its
    // COMMIT.
    return database.execute(nested ? "RELEASE pruning" : "COMMIT");
  };
  if (auto done = transaction(); !done) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must be released as
    // well.
    if (nested) {
      (void)database.execute("ROLLBACK TO pruning");
      (void)database.execute("RELEASE pruning");
    } else {
      (void)database.execute("ROLLBACK");
    }
    return done;
  }
  if (nested) {
    // The surrounding transaction can still fail, so the names are left for save to act on after
    // its commit.
    deferred_->remove.insert(deferred_->remove.end(), images.begin(), images.end());
    return {};
  }
  // A failure here is ignored: the row is gone, so the next sweep finds the file without an owner.
  for (const auto& name : images) {
    (void)removeImage(name);
  }
  return {};
}

ClipboardStore::Result<void> ClipboardStore::writeImage(std::span<const std::uint8_t> sealed, const std::string& name) {
  // Done before each write because removeAll takes the whole folder away.
  if (auto created = files_->createDirectory(imagesURL_, true, 0700); !created) {
    return std::unexpected(fileFailure(created.error()));
  }
  // Mode 0600 lets only the owner read and write the file.
  if (auto written = files_->writeAtomically(imagesURL_ / name, sealed, 0600); !written) {
    return std::unexpected(fileFailure(written.error()));
  }
  return {};
}

ClipboardStore::Result<void> ClipboardStore::removeImage(const std::string& name) {
  if (auto removed = files_->unlink(imagesURL_ / name); !removed) {
    return std::unexpected(fileFailure(removed.error()));
  }
  return {};
}

// Clears the image folder of everything not named in `keep`. The list must hold the name of every
// image row, because a missing name costs that clip its content, and an empty list empties the
// folder.
void ClipboardStore::sweepImages(const std::vector<std::string>& keep) {
  if (deferred_ != nullptr) {
    // Only the list is noted. A second call during the same save would replace it.
    deferred_->keep = keep;
    return;
  }
  std::set<std::string, std::less<>> kept(keep.begin(), keep.end());
  auto entries = files_->list(imagesURL_);
  if (!entries) {
    return;  // no folder, no strays
  }
  for (const auto& entry : *entries) {
    if (!kept.contains(entry.name)) {
      // A file is unlinked; anything else that does not belong there is removed whole.
      if (entry.type == platform::FileType::directory) {
        (void)files_->removeItem(imagesURL_ / entry.name);
      } else {
        (void)files_->unlink(imagesURL_ / entry.name);
      }
    }
  }
}

// An id that is not stored counts as success.
ClipboardStore::Result<void> ClipboardStore::remove(std::int64_t id) {
  return withDatabase<void>([&](ClipboardDatabase& database) { return deleteRows(database, {id}); });
}

ClipboardStore::Result<void> ClipboardStore::removeAll() {
  auto emptied = withDatabase<void>([&](ClipboardDatabase& database) -> Result<void> {
    // The rows go first, and the image folder is removed only when that worked. No transaction is
    // opened around this, as VACUUM cannot run inside one.
    if (auto deleted = database.execute("DELETE FROM clips"); !deleted) {
      return deleted;
    }
    (void)database.execute("VACUUM");  // gives the freed pages back; its failure loses nothing
    return {};
  });
  if (!emptied) {
    return emptied;
  }
  (void)files_->removeItem(imagesURL_);
  return {};
}

// Moves a clip to the front of the listing and starts its lifetime anew. An unknown id changes no
// row and is still a success.
ClipboardStore::Result<void> ClipboardStore::touch(std::int64_t id, platform::PlistDate at) {
  return withDatabase<void>([&](ClipboardDatabase& database) {
    const Parameter parameters[] = {at.secondsSinceReferenceDate, id};
    return database.execute("UPDATE clips SET captured_at = ? WHERE id = ?", parameters);
  });
}

// The limit is applied by the query, before unreadable rows are skipped, so the result can be
// shorter than the limit although more clips are stored.
ClipboardStore::Result<std::vector<ClipPreview>> ClipboardStore::list(std::optional<std::int64_t> limit) {
  return withDatabase<std::vector<ClipPreview>>([&](ClipboardDatabase& database) -> Result<std::vector<ClipPreview>> {
    std::vector<ClipPreview> previews;
    auto reader = [&](const ClipboardDatabase::Row& row) {
      auto sealed = row.blob(2);
      auto plain = cipher_.open(sealed);
      if (!plain) {
        return;  // sealed under another key or damaged: not listed
      }
      auto summary = ClipSummary::decode(*plain);
      if (!summary) {
        return;
      }
      previews.push_back(ClipPreview{row.integer(0), platform::PlistDate{row.real(1)}, std::move(*summary)});
    };
    // The id decides between equal dates, in the same direction as in the retention pass: the
    // clips listed last are the first to go beyond the limit.
    constexpr std::string_view all = "SELECT id, captured_at, summary FROM clips ORDER BY captured_at DESC, id DESC";
    Result<void> done;
    if (limit) {
      const Parameter parameters[] = {*limit};
      done = database.query(std::string(all) + " LIMIT ?", parameters, reader);
    } else {
      done = database.query(all, {}, reader);
    }
    if (!done) {
      return std::unexpected(done.error());
    }
    return previews;
  });
}

// Counts rows without opening them, so clips that list skips as unreadable are included.
ClipboardStore::Result<std::int64_t> ClipboardStore::count() {
  return withDatabase<std::int64_t>([&](ClipboardDatabase& database) -> Result<std::int64_t> {
    std::int64_t clips = 0;
    auto done = database.query("SELECT count(*) FROM clips", {}, [&](const ClipboardDatabase::Row& row) {
      clips = row.integer(0);
    });
    if (!done) return std::unexpected(done.error());
    return clips;
  });
}

// An unknown id gives an empty value. A row whose content cannot be read, unsealed or decoded
// gives a failure, so callers can tell the two apart.
ClipboardStore::Result<std::optional<ClipContent>> ClipboardStore::content(std::int64_t id) {
  struct Stored {
    ClipGroup group;
    Bytes digest;
    Bytes content;
  };
  // Only the sealed parts are fetched here. The database is closed again before the image file is
  // read and the content unsealed.
  auto stored = withDatabase<std::optional<Stored>>([&](ClipboardDatabase& database) -> Result<std::optional<Stored>> {
    std::optional<Stored> found;
    Parameter idParameter = id;
    auto done = database.query("SELECT grp, digest, content FROM clips WHERE id = ?", std::span(&idParameter, 1),
                               [&](const ClipboardDatabase::Row& row) {
                                 if (!found) found = Stored{storedGroup(row.integer(0)), row.blob(1), row.blob(2)};
                               });
    if (!done) {
      return std::unexpected(done.error());
    }
    return found;
  });
  if (!stored) {
    return std::unexpected(stored.error());
  }
  if (!*stored) {
    return std::optional<ClipContent>();
  }
  Bytes sealed;
  if ((*stored)->group == ClipGroup::images) {
    ClipboardCipher::Digest digest{};
    // Without a full digest there is no file name, so this is reported like a missing file.
    if ((*stored)->digest.size() != digest.size()) {
      return std::unexpected(ClipboardStoreFailure::fileSystem(ENOENT));
    }
    std::copy((*stored)->digest.begin(), (*stored)->digest.end(), digest.begin());
    auto file = files_->contents(imagesURL_ / hex(digest));
    if (!file) {
      return std::unexpected(fileFailure(file.error()));
    }
    sealed = std::move(*file);
  } else {
    sealed = std::move((*stored)->content);
  }
  // Images and other clips were sealed in the same way by insertOn, so from here on it no longer
  // matters where the bytes came from.
  auto plain = cipher_.open(sealed);
  if (!plain) {
    return std::unexpected(plain.error());
  }
  auto content = ClipContent::decode(*plain);
  if (!content) {
    return std::unexpected(ClipboardStoreFailure::decoding());
  }
  return std::optional<ClipContent>(std::move(*content));
}

}  // namespace kivo
