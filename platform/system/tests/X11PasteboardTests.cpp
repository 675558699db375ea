#include "platform/system/X11Pasteboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/tests/X11TestSupport.h"
#include "support/BackgroundTool.h"

namespace platform {
namespace {

namespace T = PasteboardType;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

PasteboardData bytes(std::string_view text) { return PasteboardData(text.begin(), text.end()); }

class X11PasteboardTest : public X11Fixture {
 protected:
  void SetUp() override {
    X11Fixture::SetUp();
    folder = *defaultFileManager().makeTemporaryDirectory("kivo-clipboard");
    X11Pasteboard::Options options;
    options.readTimeout = 700ms;
    pasteboard = X11Pasteboard::open(server->displayName(), options);
    ASSERT_TRUE(pasteboard);
  }
  void TearDown() override {
    pasteboard.reset();
    fs::remove_all(folder);
  }

  // What xclip reads from the clipboard under a target.
  std::string xclipReads(const std::string& target) {
    auto result = server->run("xclip", {"-o", "-selection", "clipboard", "-t", target});
    EXPECT_TRUE(result && result->status.succeeded()) << target << (result ? result->standardError : "");
    return result ? result->standardOutput : "";
  }
  // xclip takes the clipboard with a file's bytes under a target, and serves it until it ends.
  std::unique_ptr<testing::BackgroundTool> xclipCopies(const std::string& target, const PasteboardData& data) {
    auto file = folder / ("copy-" + std::to_string(copies++));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return std::make_unique<testing::BackgroundTool>(
        server->displayName(),
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
  }
  bool countReaches(std::int64_t count) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pasteboard->changeCount() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return pasteboard->changeCount() == count;
  }
  // Bytes past the largest request the server takes, so they can only travel in INCR steps.
  PasteboardData largerThanOneRequest() {
    std::size_t maximum = std::size_t{xcb_get_maximum_request_length(connection->xcb())} * 4;
    PasteboardData data(maximum + 300000);
    std::mt19937 random(7);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(std::begin(signature), std::end(signature), data.begin());
    return data;
  }

  fs::path folder;
  int copies = 0;
  std::unique_ptr<X11Pasteboard> pasteboard;
};

TEST_F(X11PasteboardTest, XclipReadsTheTextHTMLAndFilesWePutAndOurWritesCountOnce) {
  auto before = pasteboard->changeCount();
  auto cleared = pasteboard->clearContents();
  EXPECT_EQ(cleared, before + 1);
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::source, bytes("dk.brenvald.kivo")));
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::plainText, bytes("Bl\xC3\xA5" "b\xC3\xA6r")));
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::html, bytes("<b>Bl\xC3\xA5</b>")));
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::fileURL, bytes("file:///tmp/a%20b.txt")));
  ASSERT_TRUE(pasteboard->putItemFlavour(2, T::fileURL, bytes("file:///tmp/c.txt")));
  EXPECT_TRUE(pasteboard->isOwner());

  std::string targets = xclipReads("TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "text/html", "text/uri-list",
                             "org.nspasteboard.source"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
  }
  EXPECT_EQ(xclipReads("UTF8_STRING"), "Bl\xC3\xA5" "b\xC3\xA6r");
  EXPECT_EQ(xclipReads("text/html"), "<b>Bl\xC3\xA5</b>");
  EXPECT_EQ(xclipReads("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n");
  // Our own take came back from the server as an owner change; it is not counted twice.
  EXPECT_EQ(pasteboard->changeCount(), cleared);
  // Reading our own items needs no trip to the server.
  EXPECT_EQ(pasteboard->itemTypes().size(), 2u);
  EXPECT_EQ(pasteboard->string(), "Bl\xC3\xA5" "b\xC3\xA6r");
}

TEST_F(X11PasteboardTest, AnImageLargerThanTheServersLargestRequestGoesToXclipInSteps) {
  PasteboardData image = largerThanOneRequest();
  PasteboardItem item{{{std::string(T::png), image}}};
  ASSERT_TRUE(pasteboard->replaceContents(std::span(&item, 1)));
  std::string read = xclipReads("image/png");
  EXPECT_EQ(bytes(read), image);
}

TEST_F(X11PasteboardTest, WeReadWhatXclipPutsLargeOnesIncludedAndEachNewOwnerCountsOnce) {
  auto start = pasteboard->changeCount();
  auto text = xclipCopies("UTF8_STRING", bytes("fra xclip"));
  ASSERT_TRUE(countReaches(start + 1));
  EXPECT_FALSE(pasteboard->isOwner());
  EXPECT_EQ(pasteboard->itemTypes(), std::vector<std::vector<std::string>>{{std::string(T::plainText)}});
  EXPECT_EQ(pasteboard->string(), "fra xclip");

  // Taking it back and letting xclip take it again: one count each.
  auto ours = pasteboard->clearContents();
  EXPECT_EQ(ours, start + 2);
  PasteboardData image = largerThanOneRequest();
  auto large = xclipCopies("image/png", image);
  ASSERT_TRUE(countReaches(start + 3));
  EXPECT_EQ(pasteboard->itemTypes(), std::vector<std::vector<std::string>>{{std::string(T::png)}});
  auto read = pasteboard->data(0, T::png);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, image);
  EXPECT_FALSE(pasteboard->putItemFlavour(1, T::plainText, bytes("too late"))) << "xclip owns it now";
}

TEST_F(X11PasteboardTest, AnotherProgramsCopyIsToldAsItHappensAndOurOwnIsNot) {
  std::atomic<int> told{0};
  ASSERT_TRUE(pasteboard->observeChanges([&] { ++told; }));
  auto start = pasteboard->changeCount();
  auto text = xclipCopies("UTF8_STRING", bytes("fra xclip"));
  ASSERT_TRUE(countReaches(start + 1));
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (told == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(told, 1);

  (void)pasteboard->clearContents();
  text = xclipCopies("UTF8_STRING", bytes("igen"));
  ASSERT_TRUE(countReaches(start + 3));
  ASSERT_TRUE(pasteboard->observeChanges({}));
  EXPECT_EQ(told, 2) << "our own take is not told";
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersCostsOnlyTheTimeOut) {
  auto logs = std::make_shared<MemoryLogSink>();
  setLogSink(logs);
  auto start = pasteboard->changeCount();
  // Another client takes the clipboard and then serves nobody.
  auto silent = X11Connection::open(server->displayName());
  ASSERT_TRUE(silent);
  xcb_window_t window = (*silent)->generateId();
  xcb_create_window((*silent)->xcb(), XCB_COPY_FROM_PARENT, window, (*silent)->root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner((*silent)->xcb(), window, (*silent)->atoms()("CLIPBOARD"), XCB_CURRENT_TIME);
  (*silent)->flush();
  ASSERT_TRUE(countReaches(start + 1));
  auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(pasteboard->itemTypes().empty());
  EXPECT_FALSE(pasteboard->string());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  bool said = false;
  for (const auto& entry : logs->entries()) said = said || entry.message.find("did not answer") != std::string::npos;
  EXPECT_TRUE(said);
  // The owner going away is a change too.
  silent->reset();
  EXPECT_TRUE(countReaches(start + 2));
  EXPECT_TRUE(pasteboard->itemTypes().empty());
  setLogSink(nullptr);
}

}  // namespace
}  // namespace platform
