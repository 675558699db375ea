/*
 * Runs the clipboard store against a real SQLite database and real files in a temporary folder.
 * Clips are saved, listed, read back and expired through the store, while a second connection
 * looks at the rows or damages them from outside. Rows hold sealed summaries and contents, except
 * that an image's content sits in a file of its own named after the clip's digest, so many tests
 * check row and file together. Saving also runs the retention pass, whereas inserting does not.
 * Time comes from a manual clock and moves only when a test advances it.
 */
#include "core/clipboard/ClipboardStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardRetention.h"
#include "platform/foundation/Clock.h"

namespace {

using namespace kivo;
using Bytes = std::vector<std::uint8_t>;
using Failure = ClipboardStoreFailure;

platform::SymmetricKey keyOf(std::uint8_t fill) { return *platform::SymmetricKey::fromBytes(Bytes(32, fill)); }

// Passed as the lifetime rule where expiry is not the subject; the tests advance the clock by far
// less than a month.
ClipLifetime monthly(ClipGroup) { return ClipLifetime::month; }

// The value of a result that must have succeeded.
template <typename T>
T valueOf(const std::expected<T, Failure>& result) {
  // A failure is recorded but the test goes on with an empty value, since the fatal ASSERT macros
  // cannot be used in a function that returns something.
  EXPECT_TRUE(result.has_value()) << "failed with case " << (result ? 0 : static_cast<int>(result.error().kind));
  return result ? *result : T{};
}

// The seed fills both content and identity, so two calls with the same seed and size are the same
// clip to the store, and another seed is another clip.
NewClip imageClip(std::uint8_t seed, std::size_t size = 64) {
  NewClip clip;
  clip.summary = ClipSummary(ClipKind::image, ClipSource{"com.apple.Preview", "Preview", "/Applications/Preview.app"},
                             "", "8 × 8");
  clip.content.items = {{{"public.png", Bytes(size, seed)}}};
  clip.identity = Bytes(size, seed);
  return clip;
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  // Keeps the permission bits and drops the file type, so files and folders compare alike with
  // values such as 0600.
  return info.st_mode & 0777;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own temporary folder, with a store under keyOf(1) and a clock starting at a
// fixed moment. The helpers open the database separately from the store, so they see what is
// really on disk and can change it behind the store's back.
class ClipboardStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "clip-store-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, hence the writable string. The
    // store's own folder below it is not created here, so the store has to make it, with the right
    // permissions.
    root_ = ::mkdtemp(pattern.data());
    folder_ = root_ / "dk.brenvald.kivo";
    store_.emplace(folder_, keyOf(1));
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Runs SQL on the store's database from outside, as another program or a damaged disk would.
  void sql(const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_->databaseURL().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    sqlite3_close(db);
  }
  // Changes one byte of a stored blob, as a damaged disk would.
  void flipByte(const std::string& column, std::int64_t id, int index) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store_->databaseURL().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, ("SELECT " + column + " FROM clips WHERE id = ?").c_str(), -1, &read, nullptr);
    sqlite3_bind_int64(read, 1, id);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(read, 0));
    // The blob belongs to the statement and is gone once that is finalized, so it is copied first.
    Bytes blob(data, data + sqlite3_column_bytes(read, 0));
    sqlite3_finalize(read);
    // A negative index counts from the end: for a blob of 40 bytes, -1 is byte 39. An index out of
    // range throws instead of writing elsewhere.
    blob.at(index < 0 ? blob.size() + index : index) ^= 0x01;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, ("UPDATE clips SET " + column + " = ? WHERE id = ?").c_str(), -1, &write, nullptr);
    sqlite3_bind_blob(write, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, id);
    ASSERT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_finalize(write);
    sqlite3_close(db);
  }
  // Returns each row as texts, with SQL NULL as "NULL". Values arrive as C strings that would end
  // at a zero byte, so blobs have to be asked for through hex() or length().
  std::vector<std::vector<std::string>> rows(const std::string& statement) {
    sqlite3* db = nullptr;
    sqlite3_open(store_->databaseURL().c_str(), &db);
    std::vector<std::vector<std::string>> out;
    sqlite3_exec(
        db, statement.c_str(),
        [](void* into, int count, char** values, char**) {
          auto& table = *static_cast<std::vector<std::vector<std::string>>*>(into);
          table.emplace_back();
          for (int i = 0; i < count; ++i) table.back().push_back(values[i] ? values[i] : "NULL");
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }
  std::vector<std::int64_t> listedIds(std::optional<std::int64_t> limit = std::nullopt) {
    std::vector<std::int64_t> ids;
    auto listed = store_->list(limit);
    EXPECT_TRUE(listed);
    for (const auto& preview : listed.value_or(std::vector<ClipPreview>{})) ids.push_back(preview.id);
    return ids;
  }
  std::vector<std::string> imageFiles() {
    std::vector<std::string> names;
    std::error_code error;
    // With an error code passed in, a missing folder gives an empty list instead of an exception,
    // which is what tests expect before the first image and after removal.
    for (const auto& entry : std::filesystem::directory_iterator(store_->imagesURL(), error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::optional<ClipboardStore> store_;
  // The same moment is written as captured_at in the row that one test inserts by hand.
  platform::ManualClock clock_{platform::PlistDate{790000000}};
};

TEST_F(ClipboardStoreTest, ClipsAreSealedDeduplicatedByKeyedDigestAndListedNewestFirst) {
  auto text = NewClip::fromText("hemmeligt kodeord", ClipKind::text, ClipSource{"com.example.app", "App", "/a"});
  auto first = store_->save(text, clock_.now(), monthly);
  ASSERT_TRUE(first && *first);
  clock_.advance(std::chrono::seconds(5));
  auto again = store_->save(text, clock_.now(), monthly);
  EXPECT_EQ(valueOf(again), valueOf(first)) << "the same text captured again updates its row";
  // The same bytes under another kind get a row of their own, so a link and a text that read alike
  // do not replace each other.
  auto asUrl = *store_->save(NewClip::fromText("hemmeligt kodeord", ClipKind::url, {}), clock_.now(), monthly);
  EXPECT_NE(asUrl, *first) << "the kind is part of the digest";

  auto listed = *store_->list();
  ASSERT_EQ(listed.size(), 2u);
  // Both clips now carry the time five seconds in, the text because saving it again moved it
  // there, so only the id decides the order.
  EXPECT_EQ(listed[0].id, *asUrl) << "equal times: the larger id first";
  EXPECT_EQ(listed[1].id, **first);
  EXPECT_EQ(listed[1].capturedAt, clock_.now());
  EXPECT_EQ(listed[1].summary, text.summary);
  EXPECT_EQ(valueOf(store_->content(**first)), std::optional<ClipContent>(text.content));

  // Nothing of the text is in the database or its folder in the clear.
  std::string database(reinterpret_cast<const char*>(readFile(store_->databaseURL()).data()),
                       std::filesystem::file_size(store_->databaseURL()));
  // The text would show up through the content or the summary, the app's identifier through the
  // summary's source, so the two searches cover both sealed columns.
  EXPECT_EQ(database.find("hemmeligt"), std::string::npos);
  EXPECT_EQ(database.find("com.example.app"), std::string::npos);
  EXPECT_EQ(modeOf(store_->databaseURL()), 0600u);
  EXPECT_EQ(modeOf(folder_), 0700u);
  // Three saves leave two rows, since the repeated text updated its own.
  EXPECT_EQ(rows("SELECT count(*) FROM clips")[0][0], "2");
}

// One text clip of two items as an earlier Kivo stored it under keyOf(1): its row's digest and
// sealed columns, and the plaintext of its content column.
NewClip storedEarlier() {
  const std::string text = "Hello, w\xC3\xB6rld";
  NewClip clip;
  clip.summary = ClipSummary(ClipKind::text, ClipSource{"com.apple.TextEdit", "TextEdit", "/Applications/TextEdit.app"},
                             text);
  // Two items, one with two types, and bytes such as 0 and 0xff that are not text, so item
  // boundaries, order and binary data all have to survive the encoding.
  clip.content.items = {{{"public.utf8-plain-text", Bytes(text.begin(), text.end())},
                         {"public.rtf", Bytes{'{', '}', 0, 0xff}}},
                        {{"public.url", Bytes{'h', 't'}}}};
  clip.identity = Bytes(text.begin(), text.end());
  return clip;
}
constexpr std::string_view earlierDigest = "320bc8c945dc0bb7497a841181bd159dad171b108fe17fb41273bf1c905f95e0";
constexpr std::string_view earlierSummary =
    "9884e585abec8346b5a68de3cdae10dceefb420c4090d03de811f2fded76714f06bbdde245446805e7c975c5459ea39cc14983022605ce3bff"
    "3e0bb6297c4330007626023bbdc8acb1d07736f4316fa0da4c3da416731885514eb9c9981ad59dc0b74fe23e4079c7e7c85ad346f531838f"
    "c7fd34cb4f1ef6f5f5be32da546ed99eb37f29809f03ad90e812a2f5998d6fca4f52f480cae591c053836cacf1eff99c8aefa8dfa6b22351"
    "db580fcb7befa8f7f000fe42379bb669818e8b4ff5d5f06980466536cc9d9fc95328f2f795f2e5acc597626c19e17d93";
constexpr std::string_view earlierContent =
    "efab1865d5566c638ed42786025b561b7f10a387225f6124991b47920c994850588f014c7d76ec7b8d4a3d326abc81fa0fee37ba4240dabb"
    "f5073419821d0933e9c8331d4b2ea1098ca69a24b3e425fb58ccbc174c3d0c2d8d0b8dc3024ede9de589899f486c026bb96130592458941f"
    "780effeb7a23e74317eb62d55e7ae3dd400ad1af39c921f5f2bc5bb824c1bb1431bdb8d6a467cbde195c12ba82263d0185870e288eb51434";
constexpr std::string_view earlierPlainContent =
    "62706c6973743030556974656d735a7075626c69632e727466447b7d00ff5f10167075626c69632e757466382d706c61696e2d746578744d"
    "48656c6c6f2c2077c3b6726c64d2010302045a7075626c69632e75726c426874d10607a20508d10009080e191e37454a55585b5e00000000"
    "00000101000000000000000b000000000000000a0000000000000061";

// Reads two digits at a time in either case, which matters because SQLite's hex() writes capitals.
// An unpaired last digit is ignored.
Bytes fromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

TEST_F(ClipboardStoreTest, AStoreWrittenEarlierStillReadsAndAClipIsStoredInTheSameBytes) {
  // The INSERT below goes straight to SQLite and needs the table to exist, which the first call to
  // the store sees to.
  ASSERT_TRUE(store_->list());  // creates the table
  sql("INSERT INTO clips (id, captured_at, grp, bytes, digest, summary, content) VALUES (1, 790000000, 0, 385, X'" +
      std::string(earlierDigest) + "', X'" + std::string(earlierSummary) + "', X'" + std::string(earlierContent) +
      "')");
  const NewClip clip = storedEarlier();
  auto listed = valueOf(store_->list());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].summary, clip.summary);
  EXPECT_EQ(valueOf(store_->content(1)), std::optional<ClipContent>(clip.content));

  // Encoding from a copy or by taking the content gives the bytes stored before.
  EXPECT_EQ(clip.content.encoded(), std::optional(fromHex(earlierPlainContent)));
  // Encoding has a form that may consume the content, used on a value about to be discarded. Both
  // forms must give identical bytes, or the result would depend on how the caller held the clip.
  ClipContent taken = clip.content;
  EXPECT_EQ(std::move(taken).encoded(), std::optional(fromHex(earlierPlainContent)));

  // The same clip again finds the earlier row by its digest and stores the same plaintext.
  clock_.advance(std::chrono::seconds(5));
  // Getting id 1 back shows that the digest computed now equals the stored one. Had the digest
  // changed, a second row would appear and the count below would be 2.
  EXPECT_EQ(valueOf(store_->insert(clip, clock_.now())), std::optional<std::int64_t>(1));
  auto stored = rows("SELECT count(*), hex(digest), bytes, hex(content) FROM clips");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "1");
  std::string digest(earlierDigest);
  // hex() in SQLite gives capitals and the constant is in lower case, so the constant is raised
  // before comparing.
  std::ranges::transform(digest, digest.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(stored[0][1], digest);
  // This column counts the sealed summary and sealed content together. Equal plaintexts seal to
  // equal lengths, so the number stays although the sealed bytes themselves differ.
  EXPECT_EQ(stored[0][2], "385");
  auto resealed = fromHex(stored[0][3]);
  EXPECT_NE(resealed, fromHex(earlierContent)) << "a fresh nonce";
  // Since the nonce is fresh each time, sealed bytes cannot be compared directly; opening them
  // shows that the plaintext is unchanged.
  EXPECT_EQ(valueOf(store_->cipher().open(resealed)), fromHex(earlierPlainContent));
}

TEST_F(ClipboardStoreTest, ChangedStoredBytesMakeAClipUnreadableNeverGarbage) {
  auto a = **store_->save(NewClip::fromText("one", ClipKind::text, {}), clock_.now(), monthly);
  auto b = **store_->save(NewClip::fromText("two", ClipKind::text, {}), clock_.now(), monthly);
  auto image = **store_->save(imageClip(3), clock_.now(), monthly);
  // Flip one byte of a's summary (last byte: the tag) and of b's content (first: the nonce).
  flipByte("summary", a, -1);
  flipByte("content", b, 0);
  // One unreadable summary drops that clip from the list and does not fail the whole call. Clip b
  // stays listed because its damage is in the content, which listing does not open.
  EXPECT_EQ(listedIds(), (std::vector<std::int64_t>{image, b})) << "a's summary no longer opens";
  EXPECT_EQ(store_->content(b).error().kind, Failure::Case::opening);
  ASSERT_TRUE(store_->content(a)) << "a's content was not touched";

  // Only one image was saved, so the first file found is the right one.
  auto file = store_->imagesURL() / imageFiles().at(0);
  Bytes sealed = readFile(file);
  sealed[sealed.size() / 2] ^= 0x80;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sealed.data()),
                                              static_cast<std::streamsize>(sealed.size()));
  EXPECT_EQ(store_->content(image).error().kind, Failure::Case::opening);

  // A store under another master key lists nothing and opens nothing of these.
  ClipboardStore other(folder_, keyOf(2));
  // The two calls answer differently on purpose of use: a list leaves out what it cannot open and
  // succeeds, while asking for one clip's content reports the failure.
  EXPECT_TRUE(other.list()->empty());
  EXPECT_EQ(other.content(a).error().kind, Failure::Case::opening);
}

TEST_F(ClipboardStoreTest, ImageClipsLiveInTheirOwnSealedFiles) {
  auto id = **store_->save(imageClip(7), clock_.now(), monthly);
  auto files = imageFiles();
  ASSERT_EQ(files.size(), 1u);
  // The name is the keyed digest in hexadecimal, so it reveals nothing of the picture and can be
  // worked out again from the same clip.
  EXPECT_EQ(files[0], ClipboardStore::hex(*store_->cipher().digest(ClipKind::image, Bytes(64, 7))));
  EXPECT_EQ(files[0].find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(modeOf(store_->imagesURL()), 0700u);
  // The row keeps an empty content column; the sealed image is in the file alone.
  EXPECT_EQ(rows("SELECT length(content) FROM clips")[0][0], "0");
  EXPECT_EQ(valueOf(store_->content(id)), std::optional<ClipContent>(imageClip(7).content));

  std::filesystem::remove(store_->imagesURL() / files[0]);
  EXPECT_EQ(store_->content(id).error(), Failure::fileSystem(ENOENT));
  EXPECT_EQ(listedIds(), std::vector<std::int64_t>{id}) << "the list reads summaries only";

  // Capturing the same image again brings its file back rather than keeping a row that can
  // never be read.
  EXPECT_EQ(valueOf(store_->save(imageClip(7), clock_.now(), monthly)), std::optional<std::int64_t>(id));
  EXPECT_EQ(valueOf(store_->content(id)), std::optional<ClipContent>(imageClip(7).content));
  // So does a file cut short.
  std::filesystem::resize_file(store_->imagesURL() / files[0], 10);
  ASSERT_TRUE(store_->insert(imageClip(7), clock_.now()));
  EXPECT_EQ(valueOf(store_->content(id)), std::optional<ClipContent>(imageClip(7).content));

  ASSERT_TRUE(store_->remove(id));
  EXPECT_TRUE(imageFiles().empty());
  EXPECT_TRUE(listedIds().empty());
  EXPECT_TRUE(store_->remove(4242)) << "an unknown id is no error";
  // An unknown id gives success without content, which callers can tell apart from a clip that
  // exists but cannot be read.
  EXPECT_EQ(valueOf(store_->content(4242)), std::optional<ClipContent>());
}

TEST_F(ClipboardStoreTest, StrayImageFilesGoAtTheNextRetentionPassAndNotBefore) {
  ASSERT_TRUE(store_->save(imageClip(1), clock_.now(), monthly));
  // Placed after the save, because saving runs a retention pass that would have swept the file
  // already. Listing and touching leave it alone.
  std::ofstream(store_->imagesURL() / "notes.txt") << "x";
  ASSERT_TRUE(store_->list());
  ASSERT_TRUE(store_->touch(1, clock_.now()));
  EXPECT_EQ(imageFiles().size(), 2u);
  // The result counts expired clips, not swept files: it is 0 here although notes.txt goes, and
  // the image that has a row stays.
  EXPECT_EQ(store_->applyRetention(clock_.now(), monthly), 0);
  EXPECT_EQ(imageFiles().size(), 1u);
}

TEST_F(ClipboardStoreTest, TouchMovesAClipToTheTopAndRemoveAllEmptiesEverything) {
  auto a = **store_->save(NewClip::fromText("a", ClipKind::text, {}), clock_.now(), monthly);
  clock_.advance(std::chrono::seconds(1));
  auto b = **store_->save(NewClip::fromText("b", ClipKind::text, {}), clock_.now(), monthly);
  auto c = **store_->save(imageClip(2), clock_.now(), monthly);
  clock_.advance(std::chrono::seconds(1));
  ASSERT_TRUE(store_->touch(a, clock_.now()));
  // Touching an id that does not exist succeeds and adds no row, as the list below shows.
  ASSERT_TRUE(store_->touch(999, clock_.now()));
  // Clip a now has the latest time. Clips c and b share theirs, so c, with the larger id, comes
  // first, and a limit of 2 cuts off b.
  EXPECT_EQ(listedIds(), (std::vector<std::int64_t>{a, c, b}));
  EXPECT_EQ(listedIds(2), (std::vector<std::int64_t>{a, c}));

  ASSERT_TRUE(store_->removeAll());
  EXPECT_TRUE(listedIds().empty());
  EXPECT_FALSE(std::filesystem::exists(store_->imagesURL()));
  // The image folder was deleted along with the clips, so the next image save has to create it
  // again.
  ASSERT_TRUE(store_->save(imageClip(5), clock_.now(), monthly));
  EXPECT_EQ(imageFiles().size(), 1u);
}

// A text clip whose content is `size` bytes of plain text.
NewClip sizedText(std::size_t size) {
  NewClip clip;
  clip.summary = ClipSummary(ClipKind::text, {}, "big");
  clip.content.items = {{{"public.utf8-plain-text", Bytes(size, 'x')}}};
  // The identity is the same for every size, so to the store these are all one clip with different
  // content.
  clip.identity = {'b', 'i', 'g'};
  return clip;
}

TEST_F(ClipboardStoreTest, AClipOverItsGroupsBudgetIsNotStoredButRetentionStillRuns) {
  // Find the content size at which sealed summary and content come to exactly 16 MiB.
  const std::int64_t budget = ClipboardHistory::byteBudget(ClipGroup::text);
  const std::int64_t sealedSummary = static_cast<std::int64_t>(sizedText(0).summary.encoded()->size()) + 28;
  // Starts a little low, with 64 bytes set aside for the encoding around the text.
  std::size_t size = static_cast<std::size_t>(budget - sealedSummary - 28 - 64);
  for (int step = 0; step < 4; ++step) {
    auto sealedContent = static_cast<std::int64_t>(sizedText(size).content.encoded()->size()) + 28;
    // Moves the size by the bytes still missing: if the total is 10 short of the budget, the text
    // grows by 10. The encoding's own overhead may shift with the size, so this repeats, and the
    // assertion after the loop confirms an exact hit.
    size = static_cast<std::size_t>(static_cast<std::int64_t>(size) + budget - sealedSummary - sealedContent);
  }
  ASSERT_EQ(static_cast<std::int64_t>(sizedText(size).content.encoded()->size()) + 28 + sealedSummary, budget);

  auto old = **store_->save(NewClip::fromText("old", ClipKind::text, {}), clock_.now(), monthly);
  clock_.advance(std::chrono::hours(25));
  auto day = [](ClipGroup) { return ClipLifetime::day; };
  // One byte over the budget is a success without an id, not an error, and nothing is stored.
  // Inserting runs no pass, so the old clip is still there for the next line.
  EXPECT_EQ(valueOf(store_->insert(sizedText(size + 1), clock_.now())), std::optional<std::int64_t>());
  // Saving the same oversized clip stores nothing either but still runs its pass, which removes
  // the clip that is 25 hours old under a lifetime of one day.
  EXPECT_EQ(valueOf(store_->save(sizedText(size + 1), clock_.now(), day)), std::optional<std::int64_t>());
  EXPECT_TRUE(listedIds().empty()) << "the over-budget clip wrote nothing; the pass expired the old clip";
  (void)old;

  auto stored = store_->save(sizedText(size), clock_.now(), day);
  ASSERT_TRUE(stored && *stored);
  // A clip of exactly the budget is accepted, so the limit is inclusive.
  EXPECT_EQ(rows("SELECT bytes FROM clips")[0][0], std::to_string(budget));
}

TEST_F(ClipboardStoreTest, RetentionKeepsTheNewestTenThousandAndHonoursEachGroupsLifetime) {
  auto text = **store_->save(NewClip::fromText("t", ClipKind::text, {}), clock_.now(), monthly);
  auto image = **store_->save(imageClip(9), clock_.now(), monthly);
  auto lifetimes = [](ClipGroup g) { return g == ClipGroup::text ? ClipLifetime::day : ClipLifetime::week; };
  // After exactly a day the text is still kept; the second added below expires it, while the image
  // has a week.
  clock_.advance(std::chrono::seconds(86400));
  EXPECT_EQ(store_->applyRetention(clock_.now(), lifetimes), 0);
  clock_.advance(std::chrono::seconds(1));
  EXPECT_EQ(store_->applyRetention(clock_.now(), lifetimes), 1);
  EXPECT_EQ(listedIds(), std::vector<std::int64_t>{image});
  (void)text;

  // Ten thousand newer rows (written straight into the table) push the image out.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO clips (captured_at, grp, bytes, digest, summary, content) "
      "SELECT " + std::to_string(clock_.now().secondsSinceReferenceDate) +
      ", 0, 1, randomblob(32), x'00', x'00' FROM n");
  // With the image there are 10001 rows. It is the oldest, though well within its week, so the
  // count limit alone removes it. The new rows are one byte each and stay far below the text
  // budget, and their one-byte summaries show that a pass need not open what it judges.
  EXPECT_EQ(store_->applyRetention(clock_.now(), lifetimes), 1);
  EXPECT_EQ(rows("SELECT count(*) FROM clips WHERE grp = 1")[0][0], "0");
  EXPECT_EQ(rows("SELECT count(*) FROM clips")[0][0], "10000");
  // Removing an image's row has to remove its file as well, or the sealed picture would outlive
  // its clip.
  EXPECT_TRUE(imageFiles().empty());
}

// Another program reading the history (sqlite3 counting rows, a backup) holds a read lock for a
// moment: a copy made meanwhile waits for it and is stored, not dropped as busy.
TEST_F(ClipboardStoreTest, ACopyMadeWhileAnotherProgramReadsTheDatabaseIsStored) {
  ASSERT_TRUE(store_->save(NewClip::fromText("before", ClipKind::text, {}), clock_.now(), monthly));
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store_->databaseURL().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // BEGIN alone takes no lock; the SELECT does, and the open transaction holds it until COMMIT.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM clips;", nullptr, nullptr, nullptr), SQLITE_OK);
  // Releases the lock after 400 ms while the save below is in progress. The save has to keep
  // waiting at least that long to succeed.
  std::thread lets([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  });
  clock_.advance(std::chrono::seconds(1));
  auto saved = store_->save(NewClip::fromText("while read", ClipKind::text, {}), clock_.now(), monthly);
  // The thread still uses the connection, so it has to finish before the connection is closed.
  lets.join();
  sqlite3_close(reader);
  ASSERT_TRUE(saved) << "failed with case " << static_cast<int>(saved.error().kind) << ", code " << saved.error().code;
  EXPECT_TRUE(*saved);
  EXPECT_EQ(listedIds().size(), 2u);
}

// A pass over a full history removes exactly what the rules say, whether it is decided from the
// indexes (only the limit removes) or by reading every row (an old clip, a group over budget):
// each case's outcome is checked against the rules applied to the rows themselves.
TEST_F(ClipboardStoreTest, APassOverAFullHistoryRemovesExactlyWhatTheRulesSay) {
  ASSERT_EQ(store_->count(), 0);  // the database, empty
  const double now = clock_.now().secondsSinceReferenceDate;
  struct Case {
    const char* what;
    std::string extra;  // rows added after ten thousand and three with every third time shared
  };
  const Case cases[] = {
      {"only the limit removes", ""},
      {"a text clip is too old", "(" + std::to_string(now - 40 * 86400.0) + ", 0, 5)"},
      {"images are over budget", "(" + std::to_string(now - 10) + ", 1, 300000000)"},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.what);
    sql("DELETE FROM clips");
    // Times shared by three clips each: ties go by id, the smaller one older.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10003) "
        "INSERT INTO clips (captured_at, grp, bytes, digest, summary, content) "
        "SELECT " + std::to_string(now - 5000) + " + i / 3, i % 3, 7, randomblob(32), x'00', x'00' FROM n");
    if (!one.extra.empty()) {
      // The extra row decides which rule applies. The text clip is 40 days old against a lifetime
      // of a month. The image is the newest of its group and over budget by itself, so all the
      // older images go with it.
      sql("INSERT INTO clips (captured_at, grp, bytes, digest, summary, content) SELECT a, b, c, randomblob(32), "
          "x'00', x'00' FROM (SELECT column1 AS a, column2 AS b, column3 AS c FROM (VALUES " + one.extra + "))");
    }
    std::vector<ClipboardRetention::Row> before;
    for (const auto& row : rows("SELECT id, grp, captured_at, bytes FROM clips")) {
      // The group column holds 0 for text, 1 for images and 2 for files.
      auto group = row[1] == "1" ? ClipGroup::images : row[1] == "2" ? ClipGroup::files : ClipGroup::text;
      before.push_back({std::stoll(row[0]), group, platform::PlistDate{std::stod(row[2])}, std::stoll(row[3])});
    }
    // The expected ids come from the rule function applied to rows read before the pass, so the
    // store's faster ways of deciding are held to the same rules.
    auto expected = ClipboardRetention::expired(before, clock_.now(), monthly, ClipboardHistory::byteBudget,
                                                ClipboardHistory::maxClips);
    // The rule function returns ids newest first, while the removed ones are gathered from a set
    // of strings in text order, where "10" comes before "9". Both are sorted as numbers to
    // compare.
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    std::vector<std::int64_t> gone;
    std::set<std::string> kept;
    // These are the ids present before the pass; those absent afterwards are the ones it removed.
    for (const auto& row : rows("SELECT id FROM clips")) kept.insert(row[0]);
    EXPECT_EQ(store_->applyRetention(clock_.now(), monthly), static_cast<std::int64_t>(expected.size()));
    std::set<std::string> after;
    for (const auto& row : rows("SELECT id FROM clips")) after.insert(row[0]);
    for (const auto& id : kept) {
      if (!after.contains(id)) gone.push_back(std::stoll(id));
    }
    std::sort(gone.begin(), gone.end());
    EXPECT_EQ(gone, expected);
  }
}

TEST_F(ClipboardStoreTest, ABrokenDatabaseOrFolderIsAClearFailureThatLosesNothing) {
  std::filesystem::create_directories(folder_);
  // Long enough to be read as a database but without SQLite's header, so SQLite reports that the
  // file is not a database.
  std::ofstream(store_->databaseURL(), std::ios::binary) << std::string(4096, 'Z');
  Bytes before = readFile(store_->databaseURL());
  EXPECT_EQ(store_->list().error(), Failure::statement(SQLITE_NOTADB));
  EXPECT_EQ(store_->save(NewClip::fromText("x", ClipKind::text, {}), clock_.now(), monthly).error(),
            Failure::statement(SQLITE_NOTADB));
  // Even clearing the history must not replace or delete a file the store cannot read; the
  // comparison below checks that no byte has changed.
  EXPECT_EQ(store_->removeAll().error(), Failure::statement(SQLITE_NOTADB));
  EXPECT_EQ(readFile(store_->databaseURL()), before);

  // A file where the store's folder should be.
  ClipboardStore blocked(root_ / "plain-file" / "store", keyOf(1));
  std::ofstream(root_ / "plain-file") << "x";
  EXPECT_EQ(blocked.list().error().kind, Failure::Case::fileSystem);
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "plain-file"));

  // A file where the image folder should be: the image is not stored, and no row points at it.
  ClipboardStore images(root_ / "other", keyOf(1));
  std::filesystem::create_directories(root_ / "other");
  std::ofstream(images.imagesURL()) << "x";
  // The failed file write has to stop the save before a row remains, or the list would show an
  // image whose content can never be read.
  EXPECT_EQ(images.save(imageClip(1), clock_.now(), monthly).error().kind, Failure::Case::fileSystem);
  EXPECT_TRUE(images.list()->empty());
}

// A file manager whose writes run out of space while `full` is set.
class FullDisk final : public platform::SystemFileManager {
 public:
  bool full = false;
  platform::FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    if (full) return std::unexpected(platform::FileFailure{ENOSPC, "write", {}});
    return SystemFileManager::write(descriptor, bytes);
  }
};

TEST_F(ClipboardStoreTest, AnImageThatCannotBeWrittenLeavesNoRowAndNoFile) {
  FullDisk disk;
  // Uses the same folder as the fixture's store, so the helper that lists image files sees what
  // this one writes.
  ClipboardStore store(folder_, keyOf(1), disk);
  disk.full = true;
  EXPECT_EQ(store.save(imageClip(4), clock_.now(), monthly).error(), Failure::fileSystem(ENOSPC));
  EXPECT_TRUE(store.list()->empty());
  EXPECT_TRUE(imageFiles().empty()) << "no temporary file is left behind";

  disk.full = false;
  auto id = **store.save(imageClip(4), clock_.now(), monthly);
  // The row stays while its file is deleted, which makes the next save a repair of an existing
  // clip rather than a new one.
  std::filesystem::remove(store.imagesURL() / imageFiles().at(0));
  disk.full = true;
  EXPECT_EQ(store.save(imageClip(4), clock_.now(), monthly).error(), Failure::fileSystem(ENOSPC))
      << "a missing image that cannot be written again is reported, not passed over";
  disk.full = false;
  // The failed repair left the row in place, so once there is room the same id comes back with
  // readable content.
  EXPECT_EQ(valueOf(store.save(imageClip(4), clock_.now(), monthly)), std::optional<std::int64_t>(id));
  EXPECT_TRUE(store.content(id));
}

}  // namespace
