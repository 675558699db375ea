/*
 * Exercises key-value domains held in memory or in a property list file, from typed reads and
 * observers to what is left on disk after a failure. The file tests follow one pattern: make a
 * temporary folder, change a domain through one store, then open a second store on the same folder
 * to see what really reached the file. Failures are provoked by subclasses of SystemFileManager
 * that spoil one operation and pass the rest on to the real system. Such a file manager is
 * declared before the store that uses it, because the store keeps calling it for later writes and
 * it must live longer. The log sink, the standard domain and the environment are shared by the
 * whole process, so tests that replace them put them back.
 */
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

namespace platform {
namespace {

// Owns a fresh folder for one test and deletes it with all its contents at the end of the scope.
// Declare it before the stores that write into it, so that it is destroyed after them.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp replaces the six X characters in place and returns the same buffer, so the pattern
    // has to be a writable string that lives until the path is copied from it.
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-defaults-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads in binary mode and returns the raw bytes, so that tests can compare files exactly. A file
// that cannot be opened gives an empty result.
PlistData readFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return PlistData{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next line of a test runs.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The typed getters do not convert, with one exception: an integer also reads as a real. Any other
// mismatch gives the same empty answer as a missing key, so a caller cannot tell the two apart
// without hasObject.
TEST(UserDefaults, AbsentAndMistypedReadAsNone) {
  auto defaults = makeMemoryDefaults({{"flag", true}, {"count", 3}, {"name", "Kivo"}, {"ratio", 0.5}});
  EXPECT_EQ(defaults->boolean("flag"), true);
  EXPECT_EQ(defaults->integer("count"), 3);
  EXPECT_EQ(defaults->string("name"), "Kivo");
  EXPECT_EQ(defaults->real("ratio"), 0.5);
  EXPECT_EQ(defaults->real("count"), 3.0);  // integers read as reals too

  EXPECT_FALSE(defaults->boolean("missing"));
  EXPECT_FALSE(defaults->hasObject("missing"));
  EXPECT_FALSE(defaults->boolean("count"));
  // A stored true is no integer here, though integerConverting turns it into 1.
  EXPECT_FALSE(defaults->integer("flag"));
  EXPECT_FALSE(defaults->integer("ratio"));
  EXPECT_FALSE(defaults->string("count"));
  EXPECT_FALSE(defaults->array("name"));
  EXPECT_FALSE(defaults->dictionary("name"));
  EXPECT_FALSE(defaults->data("name"));
  EXPECT_FALSE(defaults->date("count"));
  EXPECT_FALSE(defaults->real("name"));
}

// This reading converts only when nothing is lost. 3.0 gives 3 but 3.5 gives none, and 1e19 gives
// none because the largest 64-bit integer is about 9.2e18. Strings must be a whole number from end
// to end, with an optional sign: "+8" is 8, while " 1" and "12abc" are none.
TEST(UserDefaults, IntegerConvertingReadsHandWrittenValues) {
  struct Case {
    PlistValue stored;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {7, 7},         {true, 1},         {false, 0},      {3.0, 3},           {-2.0, -2},
      {3.5, {}},      {1e19, {}},        {"42", 42},      {"-8", -8},         {"+8", 8},
      {"4.5", {}},    {"12abc", {}},     {" 1", {}},      {"", {}},           {"99999999999999999999", {}},
      {PlistArray{}, {}}, {PlistData{1}, {}},
  };
  for (const auto& [stored, expected] : cases) {
    auto defaults = makeMemoryDefaults({{"key", stored}});
    EXPECT_EQ(defaults->integerConverting("key"), expected);
  }
  EXPECT_FALSE(makeMemoryDefaults()->integerConverting("key"));
}

// In contrast to integerConverting, this reading has no empty answer: whatever cannot be read
// becomes 0. Fractions are cut toward zero, so -5.9 gives -5 and "5.5" gives 5. Strings with an
// exponent or trailing text give 0 as a whole, not their leading digits.
TEST(UserDefaults, IntegerReadingTruncatesRealsAndReadsTheRestAsZero) {
  struct Case {
    PlistValue stored;
    std::int64_t expected;
  };
  const Case cases[] = {
      {7, 7},        {true, 1},     {5.5, 5},          {-5.9, -5},      {1e19, 0},       {-1e300, 0},
      {"36", 36},    {"5.5", 5},    {"-2.75", -2},     {"+3.5", 3},     {"1e3", 0},      {"5 apples", 0},
      {"", 0},       {"+-4", 0},    {PlistArray{}, 0}, {PlistData{1}, 0},
  };
  for (const auto& [stored, expected] : cases) {
    auto defaults = makeMemoryDefaults({{"key", stored}});
    EXPECT_EQ(defaults->integerReading("key"), expected);
  }
  EXPECT_EQ(makeMemoryDefaults()->integerReading("key"), 0);
  // Not-a-number has no integer value, and converting it with a plain cast would be undefined
  // behaviour in C++, so it has to be caught before the cast.
  EXPECT_EQ(makeMemoryDefaults({{"key", std::numeric_limits<double>::quiet_NaN()}})->integerReading("key"), 0);
}

TEST(UserDefaults, ObserversHearChangesToTheirKey) {
  auto defaults = makeMemoryDefaults();
  std::vector<std::string> heard;
  // The observer changes the domain while it is being notified, so the store must not hold a lock
  // over the call that set would need again.
  auto token = defaults->observe("watched", [&](std::string_view key) {
    heard.emplace_back(key);
    // Observers may read and change the domain from inside the call.
    if (defaults->integer("watched") == 1) defaults->set("other", 2);
  });
  // This notifies once, and the observer sets "other" to 2. The next set raises it to 5 without a
  // call, since nobody observes that key. The removal notifies a second time, but "watched" then
  // reads as none, so "other" stays 5.
  defaults->set("watched", 1);
  defaults->set("other", 5);
  defaults->remove("watched");
  EXPECT_EQ(heard, (std::vector<std::string>{"watched", "watched"}));
  EXPECT_EQ(defaults->integer("other"), 5);
  defaults->stopObserving(token);
  defaults->set("watched", 3);
  EXPECT_EQ(heard.size(), 2u);
}

// The first store is destroyed before the file is examined, so the second can know the values only
// from disk. Comparing the whole dictionary also proves that the key set and then removed left no
// trace.
TEST(UserDefaults, FileDomainIsReadBackByANewStore) {
  TemporaryFolder folder;
  auto domainFolder = folder.path() / "config" / "nested";  // created when missing
  {
    auto defaults = makeFileDefaults("dk.brenvald.kivo", domainFolder);
    defaults->set("count", 12);
    defaults->set("list", PlistArray{"a", PlistDate{5}});
    defaults->set("gone", true);
    defaults->remove("gone");
  }
  auto file = domainFolder / "dk.brenvald.kivo.plist";
  auto stored = readFile(file);
  ASSERT_GE(stored.size(), 8u);
  // These eight characters open every binary property list of this version, so the check shows
  // that the domain is stored in binary form and not as XML.
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "bplist00");
  auto reopened = makeFileDefaults("dk.brenvald.kivo", domainFolder);
  EXPECT_EQ(reopened->dictionaryRepresentation(),
            (PlistDictionary{{"count", 12}, {"list", PlistArray{"a", PlistDate{5}}}}));
  // Nothing but the domain is left in the folder: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(domainFolder), {}), 1);
}

TEST(UserDefaults, CorruptDomainIsMovedAsideAndStartsEmpty) {
  TemporaryFolder folder;
  auto file = folder.path() / "dk.brenvald.kivo.plist";
  auto aside = folder.path() / "dk.brenvald.kivo.plist.corrupt";
  // The quarantine name is already taken here, so moving the corrupt file aside has to replace the
  // older copy.
  writeFile(aside, "an older quarantined copy");
  writeFile(file, "bplist00 and then garbage, truncated");
  writeFile(folder.path() / "other.plist", "untouched");

  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path());
  EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
  auto kept = readFile(aside);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "bplist00 and then garbage, truncated");
  EXPECT_FALSE(std::filesystem::exists(file));
  // Once the bad file is out of the way the domain is writable again, and a second store finds the
  // new key in a new file.
  defaults->set("fresh", 1);
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->integer("fresh"), 1);
  auto other = readFile(folder.path() / "other.plist");
  EXPECT_EQ(std::string(other.begin(), other.end()), "untouched");

  // A file that decodes to something other than a dictionary is unreadable too.
  writeFile(file, "(a, b)");
  EXPECT_TRUE(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation().empty());
  EXPECT_TRUE(std::filesystem::exists(aside));
}

// Refuses to move anything onto a quarantine name.
class RefusingQuarantine final : public SystemFileManager {
 public:
  // Only renames onto a .corrupt name fail. The rename that ends a normal write still works, so if
  // the garbage survives, it is because the store held back and not because it was unable to
  // write.
  FileResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to,
                          bool noReplace) override {
    if (to.extension() == ".corrupt") {
      return std::unexpected(FileFailure{EACCES, "rename", to});
    }
    return SystemFileManager::rename(from, to, noReplace);
  }
};

// With the bad file stuck in place, the store keeps changes in memory and leaves the file alone,
// since writing would destroy the only copy of what the user had.
TEST(UserDefaults, UnmovableUnreadableDomainIsNeverOverwritten) {
  TemporaryFolder folder;
  auto file = folder.path() / "dk.brenvald.kivo.plist";
  writeFile(file, "garbage");
  RefusingQuarantine files;
  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path(), files);
  defaults->set("key", 1);
  EXPECT_EQ(defaults->integer("key"), 1);
  auto kept = readFile(file);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "garbage");

  // A folder in the file's place reads as unreadable too, and is moved aside whole.
  TemporaryFolder other;
  // Renaming moves a folder with its contents, so "inside" must turn up under the quarantine name,
  // and the freed name can then take a normal file.
  std::filesystem::create_directories(other.path() / "dk.brenvald.kivo.plist" / "inside");
  makeFileDefaults("dk.brenvald.kivo", other.path())->set("key", 2);
  EXPECT_TRUE(std::filesystem::is_directory(other.path() / "dk.brenvald.kivo.plist.corrupt" / "inside"));
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", other.path())->integer("key"), 2);
}

// Four threads write 25 keys each, and the factor 100 keeps their ranges apart: 0 to 24, 100 to
// 124, 200 to 224 and 300 to 324. A change lost between two writers would leave fewer than 100
// keys in the file. Reads of key0 run alongside to mix readers with writers.
TEST(UserDefaults, ConcurrentWritersKeepEveryKey) {
  TemporaryFolder folder;
  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path());
  std::vector<std::thread> writers;
  for (int thread = 0; thread < 4; ++thread) {
    writers.emplace_back([&, thread] {
      for (int index = 0; index < 25; ++index) {
        defaults->set("key" + std::to_string(thread * 100 + index), index);
        (void)defaults->integer("key0");
      }
    });
  }
  // All threads must be joined before the file is read back, or the count could be taken too
  // early.
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation().size(), 100u);
}

TEST(UserDefaults, StandardDomainLivesInTheConfigFolderUntilReplaced) {
  TemporaryFolder folder;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may become invalid once setenv changes the
  // variable.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  // Passing null drops the current standard domain, so the next standardDefaults call builds one
  // from the environment as it is now. The variable therefore has to be set first.
  setStandardDefaults(nullptr);
  standardDefaults().set("probe", "x");
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "dk.brenvald.kivo.plist"));

  setStandardDefaults(makeMemoryDefaults({{"probe", "memory"}}));
  EXPECT_EQ(standardDefaults().string("probe"), "memory");
  // Drops the memory domain so that later tests do not read its "probe" value, then the
  // environment goes back to what it was, including the case where the variable was not set at
  // all.
  setStandardDefaults(nullptr);
  if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}


// A file manager that fails the domain file as the system would: opening it (an I/O error, no
// descriptors left) or writing anything while the disk is "full". Everything else is real.
class FailingFiles final : public SystemFileManager {
 public:
  // Compared as an exact path, so temporaries and other files in the same folder still open. It
  // has no effect while openError is 0.
  std::filesystem::path unopenable;
  int openError = 0;
  // Looked at on each write, so a test can fill and free the disk while a store is in use.
  bool full = false;

  FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) override {
    if (openError != 0 && path == unopenable) return std::unexpected(FileFailure{openError, "open", path});
    return SystemFileManager::open(path, flags, mode);
  }
  FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    if (full) return std::unexpected(FileFailure{ENOSPC, "write", {}});
    return SystemFileManager::write(descriptor, bytes);
  }
};

// Collects log messages for as long as it lives and resets the sink afterwards. Messages from
// before its construction are not counted, so tests create it after their setup and just before
// the step they measure.
class CapturedLog {
 public:
  CapturedLog() { setLogSink(sink_); }
  ~CapturedLog() { setLogSink(nullptr); }
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& entry : sink_->entries())
      if (entry.level == LogLevel::error) out.push_back(entry.message);
    return out;
  }

 private:
  // Initialised before the constructor body runs, so the sink already exists when it is installed.
  std::shared_ptr<MemoryLogSink> sink_ = std::make_shared<MemoryLogSink>();
};

// Directory order is unspecified, hence the sorting. Hidden names are included, which is how
// leftover temporaries starting with a dot are noticed.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A domain that could not be read once was moved aside and then overwritten with only the next
// key; the settings were gone at the next start.
TEST(UserDefaults, UnreadableDomainStaysInPlaceAndIsNotWritten) {
  // None of these codes says that the content is bad, only that it could not be read now. So,
  // unlike a corrupt file, the domain is not moved aside.
  for (int code : {EIO, EMFILE, EACCES}) {
    TemporaryFolder folder;
    auto file = folder.path() / "dk.brenvald.kivo.plist";
    makeFileDefaults("dk.brenvald.kivo", folder.path())->set("count", 12);
    auto before = readFile(file);
    CapturedLog log;
    FailingFiles files;
    files.unopenable = file;
    files.openError = code;
    auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path(), files);
    defaults->set("fresh", 1);
    defaults->remove("count");
    EXPECT_EQ(defaults->integer("fresh"), 1) << "a change still holds for the run";
    // The answer carries the error of the failed open, although the two changes before it reported
    // nothing to the caller.
    auto answer = defaults->synchronize();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, code);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"dk.brenvald.kivo.plist"});
    // One message covers the failed read, the set, the remove and the synchronize together.
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->integer("count"), 12);
  }
}

TEST(UserDefaults, FailedWriteIsLoggedOnceAndAnsweredUntilItSucceeds) {
  TemporaryFolder folder;
  auto file = folder.path() / "dk.brenvald.kivo.plist";
  FailingFiles files;
  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path(), files);
  // Gives the file a known good state, so that the later check can tell an untouched file from one
  // that was cut short by the failed writes.
  defaults->set("kept", 1);
  EXPECT_TRUE(defaults->synchronize());
  CapturedLog log;
  files.full = true;
  defaults->set("a", 2);
  defaults->set("b", 3);
  auto answer = defaults->synchronize();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ENOSPC);
  // Two changes and one synchronize all failed, yet the log has one message, so a full disk does
  // not flood it.
  EXPECT_EQ(log.errors().size(), 1u);
  // The failed writes did not touch the domain file, which still holds the last state that was
  // written completely.
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation(),
            (PlistDictionary{{"kept", 1}}));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"dk.brenvald.kivo.plist"}) << "no temporary is left";
  // Space is freed: synchronize writes what was kept in memory.
  files.full = false;
  EXPECT_TRUE(defaults->synchronize());
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation(),
            (PlistDictionary{{"kept", 1}, {"a", 2}, {"b", 3}}));
  EXPECT_TRUE(makeMemoryDefaults()->synchronize());
}

// The checked forms answer what set and remove only logged: an unreadable domain took 114
// snippet saves over the bridge as done while none of them would ever reach the file.
TEST(UserDefaults, CheckedChangesAnswerWhetherTheyWillBeKept) {
  TemporaryFolder folder;
  auto file = folder.path() / "dk.brenvald.kivo.plist";
  makeFileDefaults("dk.brenvald.kivo", folder.path())->set("snippets", PlistArray{"precious text"});
  auto before = readFile(file);
  {
    FailingFiles files;
    files.unopenable = file;
    files.openError = EACCES;
    auto unread = makeFileDefaults("dk.brenvald.kivo", folder.path(), files);
    auto stored = unread->setChecked("snippets", PlistArray{"new"});
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().code, EACCES);
    auto removed = unread->removeChecked("snippets");
    ASSERT_FALSE(removed);
    // Removing reports the same open error as storing, since neither change can reach a file that
    // was never read.
    EXPECT_EQ(removed.error().code, EACCES);
    // A key the run never saw may still be in the file: removing it is no more kept than a set.
    EXPECT_FALSE(unread->removeChecked("never-seen"));
    EXPECT_EQ(readFile(file), before);
  }
  FailingFiles files;
  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path(), files);
  EXPECT_TRUE(defaults->setChecked("count", 1));
  files.full = true;
  // The new value is kept in memory although the answer is an error: memory now holds 2 while the
  // file still holds 1.
  auto full = defaults->setChecked("count", 2);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, ENOSPC);
  // The key does not exist, so the removal itself changes nothing. It still fails because the
  // count of 2 has not been written.
  EXPECT_FALSE(defaults->removeChecked("absent")) << "the file is still behind what is in memory";
  files.full = false;
  EXPECT_TRUE(defaults->setChecked("count", 3));
  EXPECT_TRUE(defaults->removeChecked("absent"));
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->integer("count"), 3);
  EXPECT_TRUE(makeMemoryDefaults()->setChecked("count", 1));
}

// A date that is not a number was written as an empty <date/> and read back as 2001-01-01; in
// the binary file it then failed every later write of the whole domain.
TEST(UserDefaults, DatesThatAreNoDateAreRefusedAndTheStoredValueStays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  TemporaryFolder folder;
  // Both kinds of domain run the same loop, so a memory domain refuses exactly what a file domain
  // refuses.
  std::unique_ptr<UserDefaults> domains[] = {makeMemoryDefaults(), makeFileDefaults("dk.brenvald.kivo", folder.path())};
  for (auto& defaults : domains) {
    defaults->set("when", PlistDate{100});
    int calls = 0;
    auto token = defaults->observe("when", [&](std::string_view) { ++calls; });
    // 1e300 is finite but far outside what a calendar date can express, so a check for finite
    // numbers alone would not be enough.
    for (double seconds : {nan, infinity, -infinity, 1e300}) {
      CapturedLog log;
      auto refused = defaults->setChecked("when", PlistDate{seconds});
      ASSERT_FALSE(refused) << seconds;
      EXPECT_EQ(refused.error().code, EINVAL);
      // The bad date is hidden inside an array, so the check has to descend into containers. This
      // refusal and the one from setChecked make the two logged errors.
      defaults->set("when", PlistArray{PlistDate{seconds}});
      EXPECT_EQ(log.errors().size(), 2u) << "each refusal is logged";
      EXPECT_EQ(defaults->date("when"), PlistDate{100});
    }
    EXPECT_EQ(calls, 0) << "nothing changed";
    defaults->stopObserving(token);
    EXPECT_TRUE(defaults->synchronize()) << "the domain still writes";
  }
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->date("when"), PlistDate{100});
}

// A file written before dates were checked may hold such a date: the rest of the domain is
// read and written again, and the file as it was is kept aside.
TEST(UserDefaults, DomainHoldingADateThatCannotBeWrittenLeavesItOutAndKeepsTheFile) {
  TemporaryFolder folder;
  auto file = folder.path() / "dk.brenvald.kivo.plist";
  // The search below takes the first byte equal to 0x33, which is also the ASCII code of the digit
  // 3. Keys containing that digit could be found before the date marker, so keep them out of this
  // dictionary.
  auto bytes = PropertyList::encode(PlistDictionary{{"kept", 1}, {"when", PlistDate{12345}}}, PropertyList::Format::binary);
  ASSERT_TRUE(bytes);
  // The date's eight bytes follow its marker 0x33: make them a not-a-number.
  auto marker = std::find(bytes->begin(), bytes->end(), std::uint8_t{0x33});
  ASSERT_NE(marker, bytes->end());
  const std::uint8_t nanBytes[] = {0x7f, 0xf8, 0, 0, 0, 0, 0, 0};
  std::copy(std::begin(nanBytes), std::end(nanBytes), marker + 1);
  writeFile(file, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  CapturedLog log;
  auto defaults = makeFileDefaults("dk.brenvald.kivo", folder.path());
  EXPECT_EQ(defaults->dictionaryRepresentation(), (PlistDictionary{{"kept", 1}}));
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_TRUE(defaults->setChecked("fresh", 2)) << "the rest of the domain is written again";
  // The quarantined copy equals the original bytes exactly, so the dropped date and everything
  // around it can still be examined after the domain has been rewritten.
  EXPECT_EQ(readFile(folder.path() / "dk.brenvald.kivo.plist.corrupt"), *bytes);
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation(),
            (PlistDictionary{{"kept", 1}, {"fresh", 2}}));
}

// Syncs nothing: the process is killed with its temporary written and not yet renamed.
class KilledMidWrite final : public SystemFileManager {
 public:
  // SIGKILL cannot be caught, so no destructor or cleanup code runs and the temporary stays in the
  // folder, just as after a crash.
  FileResult<void> sync(int) override {
    ::kill(::getpid(), SIGKILL);
    return {};
  }
};

TEST(UserDefaults, TemporariesLeftByAKillAreRemovedWhenTheDomainOpens) {
  TemporaryFolder folder;
  makeFileDefaults("dk.brenvald.kivo", folder.path())->set("kept", 1);
  for (int kill = 0; kill < 3; ++kill) {
    // The store has to die in a child process, since the kill would otherwise end the test run. If
    // the child came through alive it would leave by _exit, and the WIFSIGNALED check would fail.
    pid_t child = ::fork();
    if (child == 0) {
      KilledMidWrite files;
      makeFileDefaults("dk.brenvald.kivo", folder.path(), files)->set("lost", 2);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  writeFile(folder.path() / ".other.plist.0123456789abcdef.tmp", "another domain's");
  writeFile(folder.path() / "notes.tmp", "not a temporary of ours");
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // Every file present is made five minutes old, including the two foreign ones. Those must then
    // survive because of their names, not because they are too new.
    std::filesystem::last_write_time(entry.path(), old);
    if (entry.path().filename().string().starts_with(".dk.brenvald.kivo.plist.")) left.push_back(entry.path());
  }
  // One temporary for each kill: they have different names, and the children that opened the
  // domain later did not remove the earlier ones, which were only moments old.
  ASSERT_EQ(left.size(), 3u);
  // A temporary of this very moment may be another process's write in progress: it stays.
  writeFile(folder.path() / ".dk.brenvald.kivo.plist.fedcba9876543210.tmp", "being written");

  // Opening the domain does the cleaning. The key "lost" is absent because its write never got as
  // far as the rename.
  EXPECT_EQ(makeFileDefaults("dk.brenvald.kivo", folder.path())->dictionaryRepresentation(),
            (PlistDictionary{{"kept", 1}}));
  EXPECT_EQ(namesIn(folder.path()),
            (std::vector<std::string>{".dk.brenvald.kivo.plist.fedcba9876543210.tmp", ".other.plist.0123456789abcdef.tmp",
                                      "dk.brenvald.kivo.plist", "notes.tmp"}));
}

}  // namespace
}  // namespace platform
