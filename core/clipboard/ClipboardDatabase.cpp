#include "core/clipboard/ClipboardDatabase.h"

#include <sys/stat.h>

#include "core/clipboard/SQLiteLibrary.h"

namespace kivo {

namespace {

// Only called with a database open, so the library is there.
const SQLiteLibrary& sqlite() { return *SQLiteLibrary::shared(); }

}  // namespace

std::int64_t ClipboardDatabase::Row::integer(int column) const { return sqlite().sqlite3_column_int64(statement_, column); }

double ClipboardDatabase::Row::real(int column) const { return sqlite().sqlite3_column_double(statement_, column); }

std::vector<std::uint8_t> ClipboardDatabase::Row::blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite().sqlite3_column_blob(statement_, column));
  int size = sqlite().sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) {
    return {};
  }
  return std::vector<std::uint8_t>(data, data + size);
}

ClipboardDatabase::Result<void> ClipboardDatabase::open(const std::filesystem::path& file) {
  close();
  if (SQLiteLibrary::shared() == nullptr) {
    return std::unexpected(ClipboardStoreFailure::open(SQLITE_CANTOPEN));
  }
  sqlite3* handle = nullptr;
  int result = sqlite().sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (result != SQLITE_OK) {
    if (handle != nullptr) {
      sqlite().sqlite3_close_v2(handle);
    }
    return std::unexpected(ClipboardStoreFailure::open(result));
  }
  handle_ = handle;
  // Another program may be reading the history (a backup, sqlite3 counting rows): its read
  // lock lasts a moment, and a copy waits it out instead of being dropped.
  sqlite().sqlite3_busy_timeout(handle, static_cast<int>(busyTimeout.count()));
  ::chmod(file.c_str(), 0600);  // the history is the user's alone; a failure here changes nothing else
  return {};
}

void ClipboardDatabase::close() {
  if (handle_ != nullptr) {
    sqlite().sqlite3_close_v2(handle_);
    handle_ = nullptr;
  }
}

ClipboardDatabase::Result<void> ClipboardDatabase::execute(std::string_view sql, std::span<const Parameter> parameters) {
  return run(sql, parameters, nullptr);
}

ClipboardDatabase::Result<void> ClipboardDatabase::query(std::string_view sql, std::span<const Parameter> parameters,
                                                         const std::function<void(const Row&)>& reader) {
  return run(sql, parameters, &reader);
}

std::int64_t ClipboardDatabase::lastInsertedRowId() const {
  return handle_ == nullptr ? 0 : sqlite().sqlite3_last_insert_rowid(handle_);
}

ClipboardDatabase::Result<void> ClipboardDatabase::run(std::string_view sql, std::span<const Parameter> parameters,
                                                       const std::function<void(const Row&)>* reader) {
  if (handle_ == nullptr) {
    return std::unexpected(ClipboardStoreFailure::statement(SQLITE_MISUSE));
  }
  sqlite3_stmt* statement = nullptr;
  int result = sqlite().sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (result != SQLITE_OK || statement == nullptr) {
    sqlite().sqlite3_finalize(statement);
    return std::unexpected(ClipboardStoreFailure::statement(result));
  }
  int position = 1;
  for (const auto& parameter : parameters) {
    int bound = SQLITE_OK;
    if (const auto* integer = std::get_if<std::int64_t>(&parameter)) {
      bound = sqlite().sqlite3_bind_int64(statement, position, *integer);
    } else if (const auto* real = std::get_if<double>(&parameter)) {
      bound = sqlite().sqlite3_bind_double(statement, position, *real);
    } else {
      const auto& bytes = std::get<std::span<const std::uint8_t>>(parameter);
      // Empty bytes are still a (zero-length) blob, never NULL, so NOT NULL columns take them.
      // The caller's bytes outlive the statement, which is finalized before run returns: SQLite
      // reads them in place rather than keeping a copy of a large sealed clip.
      bound = bytes.empty() ? sqlite().sqlite3_bind_zeroblob(statement, position, 0)
                            : sqlite().sqlite3_bind_blob64(statement, position, bytes.data(), bytes.size(), SQLITE_STATIC);
    }
    if (bound != SQLITE_OK) {
      sqlite().sqlite3_finalize(statement);
      return std::unexpected(ClipboardStoreFailure::statement(bound));
    }
    ++position;
  }
  int step = SQLITE_DONE;
  while ((step = sqlite().sqlite3_step(statement)) == SQLITE_ROW) {
    if (reader != nullptr) {
      (*reader)(Row(statement));
    }
  }
  sqlite().sqlite3_finalize(statement);
  if (step != SQLITE_DONE) {
    return std::unexpected(ClipboardStoreFailure::statement(step));
  }
  return {};
}

}  // namespace kivo
