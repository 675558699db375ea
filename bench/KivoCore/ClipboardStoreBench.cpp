// Time per operation of the clip store: storing one text clip (with its retention pass), and
// listing a history of 10,000 clips; and the history panel's search, which folds each clip's text
// once when the listing is made and then only compares bytes per keystroke.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <stdlib.h>

#include "core/clipboard/ClipboardListing.h"
#include "core/clipboard/ClipboardStore.h"

namespace {

using namespace kivo;

// Ignores the group it is given, so every clip falls under the same one-month lifetime when save
// asks.
ClipLifetime monthly(ClipGroup) { return ClipLifetime::month; }

struct Folder {
  Folder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string; each
    // Folder gets a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "clip-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Fills the table with sealed rows in one transaction, as 10,000 captures would have.
void fill(ClipboardStore& store, int count) {
  (void)store.list(1);  // creates the schema
  sqlite3* db = nullptr;
  sqlite3_open(store.databaseURL().c_str(), &db);
  // Without the explicit transaction, SQLite would commit after every single INSERT.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO clips (captured_at, grp, bytes, digest, summary, content) VALUES (?, 0, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  for (int i = 0; i < count; ++i) {
    std::string text = "Clip number " + std::to_string(i) + " with a line of ordinary copied text in it";
    auto clip = NewClip::fromText(text, ClipKind::text, ClipSource{"com.example.editor", "Editor", "/Apps/Editor.app"});
    auto summary = *store.cipher().seal(*clip.summary.encoded());
    auto content = *store.cipher().seal(*clip.content.encoded());
    auto digest = *store.cipher().digest(ClipKind::text, clip.identity);
    // Dates rise by 1 per row: 1,000 rows end at 800000999, below the 900000001 where saveTextClip
    // starts, so saved clips are newer than all filled ones.
    sqlite3_bind_double(insert, 1, 800000000.0 + i);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(summary.size() + content.size()));
    // SQLITE_TRANSIENT makes SQLite take its own copy, since these buffers die at the end of each
    // pass while the binding stays on the statement.
    sqlite3_bind_blob(insert, 3, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 4, summary.data(), static_cast<int>(summary.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 5, content.data(), static_cast<int>(content.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  // Must come before sqlite3_close, which refuses to close a connection that still has an
  // unfinalized statement.
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void saveTextClip(benchmark::State& state) {
  // Declared before the store, so it is destroyed after it: the directory goes only once the store
  // is gone.
  Folder folder;
  ClipboardStore store(folder.path, *platform::SymmetricKey::random());
  // Runs outside the timed loop; even with a count of 0 it creates the schema, so the first timed
  // save does not pay for that.
  fill(store, static_cast<int>(state.range(0)));
  std::int64_t n = 0;
  for (auto _ : state) {
    auto clip = NewClip::fromText("A copied sentence, number " + std::to_string(n++), ClipKind::text, {});
    // n was already raised on the line above: the clip numbered 0 is dated 900000001, and each
    // later one is newer by 1.
    auto id = store.save(clip, platform::PlistDate{900000000.0 + static_cast<double>(n)}, monthly);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(saveTextClip)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void listTenThousandClips(benchmark::State& state) {
  Folder folder;
  ClipboardStore store(folder.path, *platform::SymmetricKey::random());
  fill(store, 10000);
  for (auto _ : state) {
    auto previews = store.list();
    // A failed or short listing ends the run as an error instead of passing for a fast time;
    // SkipWithError does not leave the loop itself, hence the break.
    if (!previews || previews->size() != 10000) {
      state.SkipWithError("the history did not list whole");
      break;
    }
    benchmark::DoNotOptimize(previews);
  }
}
BENCHMARK(listTenThousandClips)->Unit(benchmark::kMillisecond);

std::vector<ClipPreview> tenThousandPreviews() {
  std::vector<ClipPreview> previews;
  for (int i = 0; i < 10000; ++i) {
    std::string text = "Clip number " + std::to_string(i) + " — Ærlig talt, en café-tekst med lidt af hvert i sig";
    // Newest first: i = 0 gives id 10000 at 800000000, i = 9999 gives id 1 at 799990001.
    previews.push_back(ClipPreview{10000 - i, platform::PlistDate{800000000.0 - i},
                                   ClipSummary(ClipKind::text, ClipSource{"a", "Editor", "/Apps/Editor.app"}, text)});
  }
  return previews;
}

void makeListingOfTenThousand(benchmark::State& state) {
  auto previews = tenThousandPreviews();
  for (auto _ : state) {
    ClipboardListing listing(previews, platform::PlistDate{800000000});
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(makeListingOfTenThousand)->Unit(benchmark::kMillisecond);

void searchTenThousandPerKeystroke(benchmark::State& state) {
  ClipboardListing listing(tenThousandPreviews(), platform::PlistDate{800000000});
  // "cafe" lacks the accent the texts carry, 9999 occurs in one text only, and the last phrase in
  // none.
  const char* queries[] = {"c", "cafe", "cafe tekst 9999", "no such words"};
  std::size_t next = 0;
  for (auto _ : state) {
    // Cycles through the four queries, so the reported time is roughly their average.
    auto ids = listing.search(queries[next++ % std::size(queries)]);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(searchTenThousandPerKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
