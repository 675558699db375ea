/*
 * Fills a table of SQLite function pointers from the shared library at run time, so that callers
 * reach SQLite through the returned table and need no link to it.
 */
#include "core/clipboard/SQLiteLibrary.h"

#include "platform/foundation/SharedLibrary.h"

namespace kivo {

const SQLiteLibrary* SQLiteLibrary::shared() {
  using platform::SharedLibrary;
  // The name with the ABI number is the one a runtime install provides; the bare "libsqlite3.so"
  // usually comes with development packages only.
  return SharedLibrary::functions<SQLiteLibrary>("libsqlite3.so.0", [](const SharedLibrary& library, SQLiteLibrary& l) {
    // Each pointer is followed by its symbol name, which the compiler cannot check against it: a
    // mismatched pair would call a function through the wrong type.
    return library.bind(l.sqlite3_open_v2, "sqlite3_open_v2",
                        l.sqlite3_close_v2, "sqlite3_close_v2",
                        l.sqlite3_busy_timeout, "sqlite3_busy_timeout",
                        l.sqlite3_prepare_v2, "sqlite3_prepare_v2",
                        l.sqlite3_finalize, "sqlite3_finalize",
                        l.sqlite3_step, "sqlite3_step",
                        l.sqlite3_bind_int64, "sqlite3_bind_int64",
                        l.sqlite3_bind_double, "sqlite3_bind_double",
                        l.sqlite3_bind_zeroblob, "sqlite3_bind_zeroblob",
                        l.sqlite3_bind_blob64, "sqlite3_bind_blob64",
                        l.sqlite3_column_int64, "sqlite3_column_int64",
                        l.sqlite3_column_double, "sqlite3_column_double",
                        l.sqlite3_column_blob, "sqlite3_column_blob",
                        l.sqlite3_column_bytes, "sqlite3_column_bytes",
                        l.sqlite3_column_text, "sqlite3_column_text",
                        l.sqlite3_last_insert_rowid, "sqlite3_last_insert_rowid");
  });
}

}  // namespace kivo
