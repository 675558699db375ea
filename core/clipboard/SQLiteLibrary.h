#pragma once

#include <sqlite3.h>

namespace kivo {

// The SQLite functions the clip store and the bookmark readers call, looked up when the first
// database is opened: a start and a first show open none (the history opens its store with its
// first clip), and a linked library is mapped and paged in whether it is called or not. Each
// member is named and typed as its function.
struct SQLiteLibrary {
  decltype(&::sqlite3_open_v2) sqlite3_open_v2 = nullptr;
  decltype(&::sqlite3_close_v2) sqlite3_close_v2 = nullptr;
  decltype(&::sqlite3_busy_timeout) sqlite3_busy_timeout = nullptr;
  decltype(&::sqlite3_prepare_v2) sqlite3_prepare_v2 = nullptr;
  decltype(&::sqlite3_finalize) sqlite3_finalize = nullptr;
  decltype(&::sqlite3_step) sqlite3_step = nullptr;
  decltype(&::sqlite3_bind_int64) sqlite3_bind_int64 = nullptr;
  decltype(&::sqlite3_bind_double) sqlite3_bind_double = nullptr;
  decltype(&::sqlite3_bind_zeroblob) sqlite3_bind_zeroblob = nullptr;
  decltype(&::sqlite3_bind_blob64) sqlite3_bind_blob64 = nullptr;
  decltype(&::sqlite3_column_int64) sqlite3_column_int64 = nullptr;
  decltype(&::sqlite3_column_double) sqlite3_column_double = nullptr;
  decltype(&::sqlite3_column_blob) sqlite3_column_blob = nullptr;
  decltype(&::sqlite3_column_bytes) sqlite3_column_bytes = nullptr;
  decltype(&::sqlite3_column_text) sqlite3_column_text = nullptr;
  decltype(&::sqlite3_last_insert_rowid) sqlite3_last_insert_rowid = nullptr;

  // None (logged) when the library is missing: the store then does not open, and browsers'
  // bookmark databases read as empty.
  static const SQLiteLibrary* shared();
};

}  // namespace kivo
