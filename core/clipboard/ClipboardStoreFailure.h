#pragma once

#include <cstdint>

namespace kivo {

// Why a clip-store operation gave nothing. Callers treat every failure alike (nothing is
// available); the case and code are there for tests and for the log.
struct ClipboardStoreFailure {
  enum class Case {
    open,        // opening the database returned the SQLite result `code`
    statement,   // preparing or stepping a statement returned `code` (0: the text held no statement)
    sealing,     // sealing gave no combined form, or the keys could not be made
    fileSystem,  // creating a folder or writing or reading an image file failed with errno `code`
    opening,     // sealed bytes did not open: too short or not authentic (`code` is the crypto failure)
    decoding,    // an opened record is no summary or content of a known form
  };

  Case kind = Case::statement;
  std::int32_t code = 0;

  static ClipboardStoreFailure open(std::int32_t code) { return {Case::open, code}; }
  static ClipboardStoreFailure statement(std::int32_t code) { return {Case::statement, code}; }
  static ClipboardStoreFailure sealing() { return {Case::sealing, 0}; }
  static ClipboardStoreFailure fileSystem(std::int32_t error) { return {Case::fileSystem, error}; }
  static ClipboardStoreFailure opening(std::int32_t reason) { return {Case::opening, reason}; }
  static ClipboardStoreFailure decoding() { return {Case::decoding, 0}; }

  friend bool operator==(const ClipboardStoreFailure&, const ClipboardStoreFailure&) = default;
};

}  // namespace kivo
