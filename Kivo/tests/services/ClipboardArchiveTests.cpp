/*
 * Checks when a ClipboardArchive makes a key, empties the history, refuses to open a store and
 * tries again. The fixture supplies a temporary folder, a file-backed Keychain, a captured log and
 * a clock that is moved by hand. A test plants a state or a failure, builds an archive, and judges
 * it by the clips listed, the item in the Keychain and the log lines. A second archive over the
 * same folder stands for a later launch. The keyring tests at the end use two places for the key,
 * where a key that is not found may merely be out of reach.
 */
#include "Kivo/services/ClipboardArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "platform/foundation/Clock.h"

namespace {

using namespace kivo;
using platform::Keychain;
using Bytes = std::vector<std::uint8_t>;

// The tests use the Keychain's file store over a temporary folder, and inject its failures.
class ClipboardArchiveTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the XXXXXX in its argument, so the pattern must be a
  // writable string. The store folder is named but not created here, so a test can take its
  // absence as proof that no store was opened. The Keychain's files lie beside that folder, not in
  // it, and so do not disturb the check.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "clip-archive-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    folder_ = root_ / "data" / "dk.brenvald.kivo";
    keychain_ = platform::makeFileKeychain(root_ / "data" / "keychain");
    log_ = std::make_shared<platform::MemoryLogSink>();
    platform::setLogSink(log_);
  }
  void TearDown() override {
    // The log sink is global and would otherwise outlive this test. The archives are locals of the
    // test bodies, so they are gone before the folder is removed.
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(root_);
  }

  // The archive works on the fixture's own Keychain and clock, so a failure injected or time
  // advanced after this call still reaches it.
  std::unique_ptr<ClipboardArchive> archive() {
    return std::make_unique<ClipboardArchive>(folder_, *keychain_, platform::defaultFileManager(), clock_);
  }
  // A database file that is no database: the history cannot be emptied.
  void breakDatabase() {
    // An ofstream does not create missing folders, hence the explicit call. The 2048 bytes lack
    // the header of an SQLite file, so SQLite refuses to treat them as a database.
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "clipboard.sqlite") << std::string(2048, 'Z');
  }
  std::optional<platform::SecretBytes> storedKey() {
    auto data = keychain_->copyPassword(HistoryKeychain::service, HistoryKeychain::account);
    return data ? std::optional(*data) : std::nullopt;
  }
  // Leaves a clip in the store folder sealed under some earlier key.
  void leaveOldClip() {
    // The random key is dropped when this helper returns, so the clip's row stays in the folder
    // but no later key can open it.
    ClipboardStore old(folder_, *platform::SymmetricKey::random());
    ASSERT_TRUE(old.save(NewClip::fromText("old", ClipKind::text, {}), clock_.now(),
                         [](ClipGroup) { return ClipLifetime::month; }));
  }
  // The stored row's id, or none for no store, a refused clip or a failure.
  std::optional<std::int64_t> recorded(ClipboardArchive& archive, const NewClip& clip, platform::PlistDate at) {
    // The result has two layers: the outer one is empty on failure, the inner one when there is no
    // row id. Both become nullopt here, so EXPECT_TRUE on the result asks whether an id exists,
    // not whether it is nonzero.
    auto stored = archive.record(clip, at);
    return stored ? *stored : std::nullopt;
  }
  std::size_t listed(ClipboardArchive& archive) {
    // The count stays 0 when no store opens and the callback does not run. A 0 therefore means
    // either an empty history or no store; tests that must tell them apart look at the result of
    // withStore.
    std::size_t count = 0;
    archive.withStore([&](ClipboardStore& store) { count = store.list()->size(); });
    return count;
  }

  std::filesystem::path root_;
  std::filesystem::path folder_;
  std::unique_ptr<Keychain> keychain_;
  std::shared_ptr<platform::MemoryLogSink> log_;
  platform::ManualClock clock_{platform::PlistDate{800000000}};
};

TEST_F(ClipboardArchiveTest, FirstStartAddsANewKeyAndEmptiesTheHistory) {
  leaveOldClip();
  auto a = archive();
  EXPECT_TRUE(recorded(*a, NewClip::fromText("new", ClipKind::text, {}), clock_.now()));
  auto key = storedKey();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  EXPECT_EQ(keychain_->label(HistoryKeychain::service, HistoryKeychain::account), "Kivo Clipboard History");
  EXPECT_EQ(listed(*a), 1u);
  // Opening the folder directly with the key from the Keychain shows that the saved key is the one
  // the archive sealed the new clip with.
  ClipboardStore check(folder_, *platform::SymmetricKey::fromBytes(*key));
  EXPECT_EQ(check.list()->size(), 1u);
  // The old clip was saved at this same clock time, so age could not make retention remove it. The
  // 0 therefore says that no leftover row was there to be taken away.
  EXPECT_EQ(check.applyRetention(clock_.now(), [](ClipGroup) { return ClipLifetime::month; }), 0)
      << "the old clip was removed, not merely unreadable";
  EXPECT_TRUE(log_->messages("clipboard").empty());

  // A later launch reads the same key and keeps the history.
  auto b = archive();
  EXPECT_EQ(listed(*b), 1u);
  EXPECT_EQ(storedKey(), key);
}

TEST_F(ClipboardArchiveTest, AnItemThatIsNoKeyIsReplacedAndTheHistoryEmptied) {
  // Sixteen bytes are half the length of a real key. The item exists, so this is not a first
  // start, yet it cannot be used as a key.
  ASSERT_EQ(keychain_->addPassword(HistoryKeychain::service, HistoryKeychain::account, "Mine", Bytes(16, 1)),
            Keychain::success);
  leaveOldClip();
  auto a = archive();
  EXPECT_EQ(listed(*a), 0u);
  EXPECT_EQ(storedKey()->size(), 32u);
  // A fresh add would have set the label to "Kivo Clipboard History"; the surviving "Mine" shows
  // that the existing item was updated.
  EXPECT_EQ(keychain_->label(HistoryKeychain::service, HistoryKeychain::account), "Mine") << "updated in place";
  EXPECT_EQ(log_->messages("clipboard"),
            std::vector<std::string>{"posten i Keychain er ikke en nøgle og skrives over, så historikken ryddes"});
}

TEST_F(ClipboardArchiveTest, AReadFailureOpensNothingUntilSettingsAreAppliedAgain) {
  // The failure applies to one read, so from the second attempt on a refusal comes from the
  // archive's own state and not from the Keychain.
  keychain_->injectFailure(Keychain::Operation::copy, Keychain::interactionNotAllowed);
  auto a = archive();
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(log_->messages("clipboard"), std::vector<std::string>{"nøglen kunne ikke læses: -25308"});
  // The Keychain would answer now, but the archive does not ask until it is given settings.
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_FALSE(a->withStore([](ClipboardStore&) {}));
  EXPECT_FALSE(std::filesystem::exists(folder_)) << "no store was opened, no clip touched";
  EXPECT_FALSE(storedKey());

  // Default settings are enough: the call itself lifts the block, with no change of the clock.
  a->useSettings(ClipboardHistorySettings());
  EXPECT_TRUE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_TRUE(storedKey());
}

TEST_F(ClipboardArchiveTest, ANewKeyThatCannotBeSavedOpensNoStore) {
  // Here the emptying succeeds and the saving fails, the reverse of the next test. The folder may
  // already exist by then, so its absence is not checked as it was after a failed read.
  keychain_->injectFailure(Keychain::Operation::add, Keychain::writePermissionError);
  auto a = archive();
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(log_->messages("clipboard"), std::vector<std::string>{"nøglen kunne ikke gemmes: -61"});
  EXPECT_FALSE(a->withStore([](ClipboardStore&) {}));
  a->useSettings(ClipboardHistorySettings());
  EXPECT_TRUE(a->withStore([](ClipboardStore&) {}));
  EXPECT_TRUE(storedKey());
}

// The order matters across launches. If the key were saved first and the emptying then failed, the
// next launch would find a valid key beside clips it cannot open, and would have no reason to
// empty the history.
TEST_F(ClipboardArchiveTest, ANewKeyIsSavedOnlyAfterTheHistoryWasEmptiedUnderIt) {
  // A database that cannot be emptied: the new key is not kept and no store opens.
  breakDatabase();
  auto a = archive();
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_FALSE(storedKey());
  EXPECT_FALSE(a->withStore([](ClipboardStore&) {}));

  // Once the database can be used, the attempt after the back-off starts again.
  std::filesystem::remove(folder_ / "clipboard.sqlite");
  // Advancing by exactly firstRetry is enough, so an attempt is due at the boundary itself and not
  // just after it.
  clock_.advance(ClipboardArchive::firstRetry);
  EXPECT_TRUE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_TRUE(storedKey());
  EXPECT_EQ(listed(*a), 1u);
}

TEST_F(ClipboardArchiveTest, AHistoryThatCannotBeEmptiedIsNotRetriedOnEveryClip) {
  ASSERT_EQ(keychain_->addPassword(HistoryKeychain::service, HistoryKeychain::account, "Mine", Bytes(16, 1)),
            Keychain::success);
  breakDatabase();
  auto a = archive();
  // Five clips, a prune and a listing all ask for the store at the same clock time, yet the single
  // log line checked below shows that just the first of them made an attempt.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  a->prune(clock_.now());
  EXPECT_EQ(listed(*a), 0u);
  EXPECT_EQ(log_->messages("clipboard").size(), 1u) << "one Keychain read, one new key, one line";
  EXPECT_EQ(storedKey()->size(), 16u) << "the item is kept until a key can be used";

  // The back-off doubles while the emptying keeps failing.
  clock_.advance(ClipboardArchive::firstRetry);
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(log_->messages("clipboard").size(), 2u);
  clock_.advance(ClipboardArchive::firstRetry);
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(log_->messages("clipboard").size(), 2u);
  clock_.advance(ClipboardArchive::firstRetry);
  EXPECT_FALSE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(log_->messages("clipboard").size(), 3u);

  // Applied settings try again at once.
  std::filesystem::remove(folder_ / "clipboard.sqlite");
  // The clock has not moved since the last failure, so the back-off is still running; applying
  // settings overrides it.
  a->useSettings(ClipboardHistorySettings());
  EXPECT_TRUE(recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now()));
  EXPECT_EQ(storedKey()->size(), 32u);
}

TEST_F(ClipboardArchiveTest, TheOpenStoreIsReusedAndRetentionUsesTheCurrentSettings) {
  auto a = archive();
  ASSERT_TRUE(recorded(*a, NewClip::fromText("text", ClipKind::text, {}), clock_.now()));
  ASSERT_TRUE(recorded(*a, NewClip::fromText("/f", ClipKind::files, {}), clock_.now()));
  // A hundred failures are lined up so that any further read of the Keychain would fail, however
  // often it was tried. The calls below still work because the store is already open.
  keychain_->injectFailure(Keychain::Operation::copy, Keychain::ioError, 100);
  EXPECT_TRUE(a->withStore([](ClipboardStore&) {})) << "the Keychain is not read again";

  // Eight days lie between the two limits used here: more than a week, less than a month. The
  // first prune therefore keeps both clips, and the second, with text set to a week, removes the
  // text clip alone.
  clock_.advance(std::chrono::hours(24 * 8));
  a->prune(clock_.now());
  EXPECT_EQ(listed(*a), 2u) << "a month for every group by default";
  // Just the text group is given a lifetime; files are not named and fall back to the default
  // month.
  a->useSettings(ClipboardHistorySettings({{ClipGroup::text, ClipLifetime::week}}, {}, ""));
  a->prune(clock_.now());
  EXPECT_EQ(listed(*a), 1u) << "text a week, files still a month";
  EXPECT_EQ(a->settings().lifetime(ClipGroup::files), ClipLifetime::month);
}

TEST_F(ClipboardArchiveTest, TheKeyIsNeverLogged) {
  // The refused add makes the archive log a line, so the loop below has a message to examine. The
  // settings applied afterwards let the second attempt save a key.
  keychain_->injectFailure(Keychain::Operation::add, Keychain::ioError);
  auto a = archive();
  recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now());
  a->useSettings(ClipboardHistorySettings());
  recorded(*a, NewClip::fromText("x", ClipKind::text, {}), clock_.now());
  auto key = *storedKey();
  std::string raw(key.begin(), key.end());
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (auto byte : key) {
    // The high half of the byte comes first, so 0xa3 becomes "a3".
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  for (const auto& message : log_->messages()) {
    EXPECT_EQ(message.find(raw), std::string::npos);
    // Sixteen hex digits cover the first 8 of the key's bytes, so a message holding a shortened
    // hex form would be found too.
    EXPECT_EQ(message.find(hex.substr(0, 16)), std::string::npos);
  }
  EXPECT_EQ(ClipboardArchive::historyFolder("dk.brenvald.kivo").filename(), "dk.brenvald.kivo");
}

// An image write killed before its rename leaves ".<digest>.<16 hex>.tmp" in the image folder;
// nothing took those away, since only a retention pass swept the folder.
TEST_F(ClipboardArchiveTest, OpeningTheStoreRemovesOnlyStaleTemporariesOfItsImages) {
  NewClip image;
  image.summary = ClipSummary(ClipKind::image, ClipSource{}, "", "8 × 8");
  image.content.items = {{{"public.png", Bytes(64, 7)}}};
  image.identity = Bytes(64, 7);
  // The archive is a temporary that is destroyed at the end of this statement. The store is closed
  // before files are planted, and the later archive really opens it anew.
  ASSERT_TRUE(recorded(*archive(), image, clock_.now()));
  const auto images = folder_ / ClipboardStore::imagesName;
  std::vector<std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(images)) before.push_back(entry.path().filename());
  ASSERT_EQ(before.size(), 1u);
  const std::string digest = before[0];
  // The second name carries a digest that no stored image has: a leftover is recognised by the
  // form of its name, not by a matching image.
  const std::string stale[] = {"." + digest + ".0123456789abcdef.tmp", "." + std::string(64, 'a') + ".fedcba9876543210.tmp"};
  const std::string kept[] = {
      "." + digest + ".0123456789ABCDEF.tmp",      // not a name the writer makes
      ".notes.0123456789abcdef.tmp",               // not an image's temporary
  };
  for (const auto& name : stale) std::ofstream(images / name) << "left by a killed write";
  for (const auto& name : kept) std::ofstream(images / name) << "not ours";
  std::ofstream(folder_ / ".clipboard.sqlite.0123456789abcdef.tmp") << "SQLite writes no such file; not ours either";
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  // File times come from the filesystem's clock, not from clock_, which stands still. The image
  // itself is made five minutes old as well, so it survives because of its name and not because it
  // is recent.
  for (const auto& entry : std::filesystem::directory_iterator(images)) std::filesystem::last_write_time(entry.path(), old);
  std::filesystem::last_write_time(folder_ / ".clipboard.sqlite.0123456789abcdef.tmp", old);
  // One of this very moment may be another Kivo's write in progress: it stays.
  const std::string young = "." + digest + ".00000000000000aa.tmp";
  // This must be written after the loop that sets the old times, or it would count as stale like
  // the others.
  std::ofstream(images / young) << "being written";

  auto reopened = archive();
  EXPECT_EQ(listed(*reopened), 1u) << "the stored image is still there";
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(images)) after.push_back(entry.path().filename());
  // A directory iterator gives no fixed order, so both lists are sorted before they are compared.
  std::sort(after.begin(), after.end());
  std::vector<std::string> expected = {digest, kept[0], kept[1], young};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "clipboard.sqlite"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / ".clipboard.sqlite.0123456789abcdef.tmp"));
}


// Two places for the key, as a desktop with a keyring has them: the keyring (here a second file
// store whose refusals are injected) and Kivo's own file.
class ClipboardArchiveKeyringTest : public ClipboardArchiveTest {
 protected:
  void SetUp() override {
    ClipboardArchiveTest::SetUp();
    keyring_ = platform::makeFileKeychain(root_ / "keyring");
  }
  std::unique_ptr<ClipboardArchive> archiveWith(bool keyringRuns = true) {
    // Places holds a bare pointer to the keyring, which the fixture owns and which must outlive
    // the archive. The other form takes a function that looks the keyring up; returning null
    // stands for a desktop where none is running.
    auto places = keyringRuns ? std::make_unique<HistoryKeychain::Places>(keyring_.get(), *keychain_)
                              : std::make_unique<HistoryKeychain::Places>(
                                    std::function<Keychain*()>([] { return nullptr; }), *keychain_);
    return std::make_unique<ClipboardArchive>(folder_, std::move(places), platform::defaultFileManager(), clock_);
  }
  std::optional<platform::SecretBytes> keyIn(Keychain& keychain) {
    auto data = keychain.copyPassword(HistoryKeychain::service, HistoryKeychain::account);
    return data ? std::optional(*data) : std::nullopt;
  }
  NewClip text(const std::string& words) { return NewClip::fromText(words, ClipKind::text, {}); }

  std::unique_ptr<Keychain> keyring_;
};

TEST_F(ClipboardArchiveKeyringTest, AKeyringThatCannotGiveItsKeyNowKeepsTheHistoryUntilItCan) {
  {
    auto first = archiveWith();
    ASSERT_TRUE(recorded(*first, text("one"), clock_.now()));
    ASSERT_TRUE(recorded(*first, text("two"), clock_.now()));
  }
  const auto key = keyIn(*keyring_);
  ASSERT_TRUE(key);
  EXPECT_FALSE(keyIn(*keychain_)) << "the key is in the keyring alone";

  struct Case {
    const char* what;
    Keychain::Status status;
  };
  std::size_t clips = 2;
  for (const Case& trouble : {Case{"locked", Keychain::interactionNotAllowed}, Case{"not answering", Keychain::notAvailable}}) {
    SCOPED_TRACE(trouble.what);
    // The refusal is repeated 1000 times so that the keyring stays out of reach for the whole
    // first half of the round, not just for one read.
    keyring_->injectFailure(Keychain::Operation::copy, trouble.status, 1000);
    auto a = archiveWith();
    EXPECT_FALSE(recorded(*a, text("while out of reach"), clock_.now()));
    EXPECT_FALSE(a->withStore([](ClipboardStore&) {}));
    EXPECT_TRUE(a->keyUnavailable());
    // Opening the store directly with the key saved earlier goes round the archive, which has no
    // key at this point, and shows that the clips can still be read.
    ClipboardStore check(folder_, *platform::SymmetricKey::fromBytes(*key));
    EXPECT_EQ(check.list()->size(), clips) << "the clips are kept";

    // Capture looks again now and then; the person opening the history asks at once.
    keyring_->clearInjectedFailures();
    EXPECT_EQ(keyIn(*keyring_), key) << "no new key";
    EXPECT_FALSE(keyIn(*keychain_));
    a->askForKeyAgain();
    EXPECT_EQ(listed(*a), clips);
    EXPECT_FALSE(a->keyUnavailable());
    EXPECT_TRUE(recorded(*a, text("after " + std::string(trouble.what)), clock_.now()));
    // The first round starts with 2 clips and adds "after locked", so the second must find 3. The
    // clip recorded while the key was out of reach is not counted, as it was refused.
    ++clips;
    EXPECT_EQ(keyIn(*keyring_), key);
  }
}

TEST_F(ClipboardArchiveKeyringTest, WithNoKeyringRunningAHistoryWhoseKeyIsElsewhereIsKept) {
  {
    auto first = archiveWith();
    ASSERT_TRUE(recorded(*first, text("one"), clock_.now()));
  }
  // No key is found, but with two places that does not prove it is lost. With a single Keychain
  // the same state empties the history, as in FirstStartAddsANewKeyAndEmptiesTheHistory; here the
  // archive reports the key as unavailable and writes nothing.
  auto a = archiveWith(/*keyringRuns=*/false);
  EXPECT_FALSE(recorded(*a, text("no keyring"), clock_.now()));
  EXPECT_TRUE(a->keyUnavailable());
  EXPECT_FALSE(keyIn(*keychain_)) << "no new key in the file";

  // An empty history has nothing to lose: there a new key goes to the file.
  std::filesystem::remove_all(folder_);
  auto b = archiveWith(/*keyringRuns=*/false);
  EXPECT_TRUE(recorded(*b, text("fresh"), clock_.now()));
  EXPECT_TRUE(keyIn(*keychain_));
}

TEST_F(ClipboardArchiveKeyringTest, AKeyringThatWillNotTakeANewKeyLeavesItInTheFile) {
  keyring_->injectFailure(Keychain::Operation::add, Keychain::interactionNotAllowed);
  auto a = archiveWith();
  EXPECT_TRUE(recorded(*a, text("kept"), clock_.now()));
  EXPECT_FALSE(keyIn(*keyring_));
  auto key = keyIn(*keychain_);
  ASSERT_TRUE(key);
  EXPECT_EQ(listed(*a), 1u);

  // Once the keyring can hold it, the key moves there and the file's item goes.
  auto b = archiveWith();
  EXPECT_EQ(listed(*b), 1u);
  EXPECT_EQ(keyIn(*keyring_), key);
  EXPECT_FALSE(keyIn(*keychain_));
  EXPECT_EQ(keyring_->label(HistoryKeychain::service, HistoryKeychain::account), "Kivo Clipboard History");
}

}  // namespace
