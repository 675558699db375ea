/*
 * Runs the clipboard history service against a real X clipboard and checks what it lists and what
 * its files contain. Text comes from other X clients: xclip, or a small selection owner that
 * answers requests on its own thread and connection. A test notes the pasteboard's change count,
 * makes a copy, waits for the count to pass the noted value, then asks the service for its clips
 * while serving the run loop. The fixture builds the loan, the insertion and the service in that
 * order, and takes them down in reverse. Files are searched as raw bytes, so text stored readably
 * would be found.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "Kivo/services/ClipboardHistoryService.h"
#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/Keychain.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/system/X11Pasteboard.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A missing folder counts as holding nothing, so a false answer means something only when the
// caller knows that files were written. Each file is read whole and searched on its own, in
// binary, so a match inside a database page is found too.
bool anyFileHolds(const fs::path& folder, std::string_view needle) {
  if (!fs::exists(folder)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (contents.find(needle) != std::string::npos) return true;
  }
  return false;
}

// The 0 for only-if-exists makes the server create a name it has not seen, so the atom does not
// depend on another client having used it first. A failed request gives XCB_ATOM_NONE, and freeing
// the null reply is harmless.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// A small program of the test's own that copies text as a password manager does: it owns the
// clipboard and serves UTF8_STRING, and, when asked to, the hint password managers set.
class PasswordManagerCopy final {
 public:
  PasswordManagerCopy(const std::string& display, std::string text, bool hint) : text_(std::move(text)), hint_(hint) {
    c_ = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    // The window is never mapped. It exists because a selection needs a window as owner, and as
    // the address for the requests.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    clipboard_ = intern(c_, "CLIPBOARD");
    targets_ = intern(c_, "TARGETS");
    utf8_ = intern(c_, "UTF8_STRING");
    hintAtom_ = intern(c_, "x-kde-passwordManagerHint");
    xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    // Started last, because the thread reads the atoms and the connection set above. A request
    // that arrives earlier waits in the connection's queue.
    thread_ = std::thread([this] { serve(); });
  }
  // The thread must be joined before the disconnect, since it uses the connection until its loop
  // ends. Closing the connection destroys the window, and with it the ownership of the clipboard.
  ~PasswordManagerCopy() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }

 private:
  void serve() {
    // The 20 ms limit on the poll lets the loop notice stop_ when no events arrive. The inner loop
    // then empties the queue, since one wake-up can bring several events.
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    while (!stop_) {
      ::poll(&fd, 1, 20);
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        // The top bit of response_type marks an event sent by another client; masking it off
        // leaves the plain event type.
        if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        std::free(event);
      }
    }
  }
  void answer(const xcb_selection_request_event_t& request) {
    xcb_atom_t property = request.property;
    if (request.target == targets_) {
      // The hint is offered as one more target beside the text, so a reader can learn of it from
      // the list without fetching the text.
      std::vector<xcb_atom_t> offered = {targets_, utf8_};
      if (hint_) offered.push_back(hintAtom_);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(offered.size()), offered.data());
    } else if (request.target == utf8_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8_, 8,
                          static_cast<std::uint32_t>(text_.size()), text_.data());
    } else if (hint_ && request.target == hintAtom_) {
      // 6 is the length of "secret" in bytes; no terminating zero is sent.
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_STRING, 8, 6, "secret");
    } else {
      // A notification whose property is none tells the requestor that the conversion was refused.
      property = XCB_ATOM_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c_, 0, request.requestor, 0, reinterpret_cast<const char*>(&notify));
    xcb_flush(c_);
  }

  std::string text_;
  bool hint_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, targets_ = 0, utf8_ = 0, hintAtom_ = 0;
  // Set by the test's thread and read by the serving one, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The history service over the X clipboard of an Xvfb of the test's own, polling on its timer.
class X11ClipboardHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = platform::testing::XvfbServer::start();
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    root = *platform::defaultFileManager().makeTemporaryDirectory("kivo-x11-history");
    folder = root / "dk.brenvald.kivo";
    keychain = platform::makeFileKeychain(root / "keychain");
    pasteboard = platform::X11Pasteboard::open(server->displayName());
    ASSERT_TRUE(pasteboard);
    platform::setMainQueue(&loop);
    desktop.setTrusted(true);
    // The fixture makes no later call to start the service, so the setting is stored before the
    // service is built on these defaults.
    ClipboardHistory::setEnabled(*defaults, true);
    loan = std::make_unique<ClipboardLoan>(*pasteboard, loop);
    insertion = std::make_unique<TextInsertion>(workspace, input, permissions, *loan, loop, ::getpid());
    service = std::make_unique<ClipboardHistoryService>(*defaults, *pasteboard, workspace,
                                                        std::make_unique<ClipboardArchive>(folder, *keychain),
                                                        *insertion, loop);
  }
  void TearDown() override {
    // Reverse of the building order: the service was given the insertion, the insertion the loan,
    // and the loan the pasteboard. The server goes after its client.
    service.reset();
    insertion.reset();
    loan.reset();
    pasteboard.reset();
    platform::setMainQueue(nullptr);
    server.reset();
    fs::remove_all(root);
  }

  // xclip takes the clipboard with a file's bytes; it serves them from the background.
  void xclipCopies(const std::string& target, std::string_view data) {
    // Numbered so that a later copy does not overwrite a file an earlier xclip was given. The file
    // lies in root, outside the archive's folder, so the readable original cannot be what
    // anyFileHolds finds there.
    auto file = root / ("copy-" + std::to_string(copies++));
    std::ofstream(file, std::ios::binary) << data;
    // The shell returns at once, perhaps before xclip owns the clipboard, which is why callers
    // follow with waitForCount.
    auto result = server->run("sh", {"-c", "xclip -selection clipboard -t " + target + " -i '" + file.string() +
                                               "' >/dev/null 2>&1 &"});
    ASSERT_TRUE(result && result->status.succeeded());
  }
  // The history's clips once it holds `count`, or what it holds after five seconds.
  std::vector<ClipPreview> clipsOnce(std::size_t count) {
    std::vector<ClipPreview> clips;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      bool answered = false;
      service->recentClips(std::nullopt, [&](std::vector<ClipPreview> listed) {
        clips = std::move(listed);
        answered = true;
      });
      loop.runUntil([&] { return answered; }, 1s);
      // More clips than asked for also end the wait, so callers check the exact size afterwards.
      if (clips.size() >= count) break;
      std::this_thread::sleep_for(50ms);
    }
    return clips;
  }
  std::int64_t countNow() { return pasteboard->changeCount(); }
  // Running out of time is not reported here; the caller's checks on the clips have to show it.
  void waitForCount(std::int64_t above) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pasteboard->changeCount() <= above && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  }

  platform::RunLoop loop;
  std::unique_ptr<platform::testing::XvfbServer> server;
  fs::path root, folder;
  std::unique_ptr<platform::Keychain> keychain;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::unique_ptr<platform::X11Pasteboard> pasteboard;
  platform::SimulatedWorkspace workspace;
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  std::unique_ptr<ClipboardLoan> loan;
  std::unique_ptr<TextInsertion> insertion;
  std::unique_ptr<ClipboardHistoryService> service;
  int copies = 0;
};

TEST_F(X11ClipboardHistoryTest, TextAndAnImageCopiedWithXclipReachTheSealedHistory) {
  std::vector<std::uint8_t> pixels(32 * 24 * 4, 0x80);
  auto png = platform::Image::fromPixels(32, 24, pixels, 32 * 4)->pngData().value();
  const std::string text = "Klartekst-fra-xclip-4711";
  // Read before the copy starts; read afterwards, it could already include the change and the wait
  // would run its full five seconds.
  auto before = countNow();
  xclipCopies("UTF8_STRING", text);
  waitForCount(before);
  auto clips = clipsOnce(1);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].summary.text, text);

  before = countNow();
  // The length is passed explicitly because PNG data contains zero bytes.
  xclipCopies("image/png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  waitForCount(before);
  clips = clipsOnce(2);
  ASSERT_EQ(clips.size(), 2u);
  // The newest clip comes first, so the image is at index 0 and the text has moved down.
  EXPECT_EQ(clips[0].summary.kind, ClipKind::image);
  EXPECT_EQ(clips[0].summary.detail, "32 \u00D7 24");

  // Without this, the two searches below would also pass on a folder that was never written.
  ASSERT_TRUE(fs::exists(folder / "clipboard.sqlite"));
  EXPECT_FALSE(anyFileHolds(folder, text));
  // The first 8 bytes are the signature all PNG files share, so they are skipped. The next 24 are
  // the header chunk's length, type and 13 data bytes (4 + 4 + 13 = 21) and 3 bytes of its
  // checksum.
  EXPECT_FALSE(anyFileHolds(folder, std::string_view(reinterpret_cast<const char*>(png.data()) + 8, 24)));
}

TEST_F(X11ClipboardHistoryTest, ACopyWithThePasswordManagersHintIsNotStored) {
  auto before = countNow();
  {
    PasswordManagerCopy secret(server->displayName(), "hemmeligt-kodeord-99", true);
    waitForCount(before);
    std::this_thread::sleep_for(600ms);  // two polls and more: time to be (wrongly) captured
    before = countNow();
  }
  // Serves the same way but without the hint, so the two copies differ only in their text and in
  // that one target.
  PasswordManagerCopy plain(server->displayName(), "almindelig-tekst-99", false);
  waitForCount(before);
  auto clips = clipsOnce(1);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].summary.text, "almindelig-tekst-99");
  EXPECT_FALSE(anyFileHolds(folder, "hemmeligt"));
}

}  // namespace
}  // namespace kivo
