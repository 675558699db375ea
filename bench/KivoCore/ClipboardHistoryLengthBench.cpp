// What one copy costs the clip store as the history grows: storing a text clip with its retention
// pass, into an empty history and into one of 10,000 clips (the most kept, so each copy there
// also removes the oldest). The number of clips stays where it started, so every copy measured
// meets the same history. A copy must cost about the same however long the history is.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardStore.h"

namespace {

using namespace kivo;

ClipLifetime monthly(ClipGroup) { return ClipLifetime::month; }

constexpr double firstCapture = 800000000.0;

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "clip-length-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Fills the table with sealed text rows, a second apart, as that many captures would have.
void fill(ClipboardStore& store, int count) {
  (void)store.list(1);  // creates the schema
  sqlite3* db = nullptr;
  sqlite3_open(store.databaseURL().c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO clips (captured_at, grp, bytes, digest, summary, content) VALUES (?, 0, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  for (int i = 0; i < count; ++i) {
    std::string text = "Clip number " + std::to_string(i) + " with a line of ordinary copied text in it";
    auto clip = NewClip::fromText(text, ClipKind::text, ClipSource{"org.example.Editor", "Editor", "/usr/bin/editor"});
    auto summary = *store.cipher().seal(*clip.summary.encoded());
    auto content = *store.cipher().seal(*clip.content.encoded());
    auto digest = *store.cipher().digest(ClipKind::text, clip.identity);
    sqlite3_bind_double(insert, 1, firstCapture + i);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(summary.size() + content.size()));
    sqlite3_bind_blob(insert, 3, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 4, summary.data(), static_cast<int>(summary.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 5, content.data(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void copyIntoHistoryOf(benchmark::State& state) {
  const auto kept = state.range(0);
  Folder folder;
  ClipboardStore store(folder.path, *platform::SymmetricKey::random());
  fill(store, static_cast<int>(kept));
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    auto clip = NewClip::fromText("A copied sentence, number " + std::to_string(n), ClipKind::text, {});
    auto id = store.save(std::move(clip), platform::PlistDate{firstCapture + 20000.0 + static_cast<double>(n)}, monthly);
    if (!id || !*id) {
      state.SkipWithError("the copy was not stored");
      break;
    }
    if (kept < ClipboardHistory::maxClips) {
      // Below the limit nothing leaves by itself: take the copy out again, unmeasured.
      state.PauseTiming();
      (void)store.remove(**id);
      state.ResumeTiming();
    }
  }
  auto listed = store.list();
  state.counters["clips"] = static_cast<double>(listed ? listed->size() : 0);
}
BENCHMARK(copyIntoHistoryOf)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
