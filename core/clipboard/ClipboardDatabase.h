#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clipboard/ClipboardStoreFailure.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kivo {

// One SQLite connection of the clip store, used for one operation and then closed. Only the
// store uses it. Every value reaches SQLite through a bound parameter.
class ClipboardDatabase final {
 public:
  using Parameter = std::variant<std::int64_t, double, std::span<const std::uint8_t>>;
  template <typename T>
  using Result = std::expected<T, ClipboardStoreFailure>;
  // How long a statement waits for another connection's lock before it fails as busy.
  static constexpr std::chrono::milliseconds busyTimeout{10000};

  // One result row as the reader sees it.
  class Row {
   public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
    std::int64_t integer(int column) const;
    double real(int column) const;
    // An absent or zero-length blob reads as no bytes.
    std::vector<std::uint8_t> blob(int column) const;

   private:
    sqlite3_stmt* statement_;
  };

  ClipboardDatabase() = default;
  ClipboardDatabase(const ClipboardDatabase&) = delete;
  ClipboardDatabase& operator=(const ClipboardDatabase&) = delete;
  // Closing is the store's explicit step; a database dropped while open is closed here only
  // as a last resort.
  ~ClipboardDatabase() { close(); }

  // Opens the file read-write, creating it when missing, and gives it mode 0600.
  [[nodiscard]] Result<void> open(const std::filesystem::path& file);
  // Closes even while statements are pending.
  void close();

  [[nodiscard]] Result<void> execute(std::string_view sql, std::span<const Parameter> parameters = {});
  [[nodiscard]]
  Result<void> query(std::string_view sql, std::span<const Parameter> parameters,
                     const std::function<void(const Row&)>& reader);
  std::int64_t lastInsertedRowId() const;

 private:
  Result<void> run(std::string_view sql, std::span<const Parameter> parameters,
                   const std::function<void(const Row&)>* reader);

  sqlite3* handle_ = nullptr;
};

}  // namespace kivo
