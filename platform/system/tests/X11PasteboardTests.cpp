/*
 * Tests the clipboard from both sides: xclip reads what the pasteboard puts, and the pasteboard
 * reads what xclip or another client owns. Other programs act in their own time, so a test starts
 * one, waits for the change count to reach the expected number, and then reads. That count goes up
 * by one for each new owner, our own takes included, and most tests reckon from the value they
 * started with. A small clipboard manager on its own connection and thread takes over the text
 * when the pasteboard is destroyed.
 */
#include "platform/system/X11Pasteboard.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <atomic>
#include <cstring>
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
    // Short, so that the test with a silent owner ends quickly.
    options.readTimeout = 700ms;
    pasteboard = X11Pasteboard::open(server->displayName(), options);
    ASSERT_TRUE(pasteboard);
  }
  void TearDown() override {
    // Closing can involve the clipboard manager and the server, so it comes first; a test that has
    // already reset the pasteboard makes this a no-op.
    pasteboard.reset();
    fs::remove_all(folder);
  }

  // What xclip reads from the clipboard under a target.
  std::string xclipReads(const std::string& target) {
    // The output is there once xclip has finished, so the pasteboard has to serve the request
    // while this call is waiting.
    auto result = server->run("xclip", {"-o", "-selection", "clipboard", "-t", target});
    // A failed read is recorded but does not stop the test; without a result the caller gets an
    // empty string.
    EXPECT_TRUE(result && result->status.succeeded()) << target << (result ? result->standardError : "");
    return result ? result->standardOutput : "";
  }
  // xclip takes the clipboard with a file's bytes under a target, and serves it until it ends.
  std::unique_ptr<testing::BackgroundTool> xclipCopies(const std::string& target, const PasteboardData& data) {
    // The counter gives each copy its own file, so a second xclip in one test does not overwrite
    // what the first was given.
    auto file = folder / ("copy-" + std::to_string(copies++));
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // xclip opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // With -quiet xclip stays in the foreground. Otherwise it would fork and the object would hold
    // the pid of a process that has already ended. The caller must keep the result, since dropping
    // it ends xclip and its ownership.
    return std::make_unique<testing::BackgroundTool>(
        server->displayName(),
        std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
  }
  // Waits up to five seconds for at least this count, then demands exactly it. From 4, waiting for
  // 5, a jump to 6 ends the wait and returns false, which is how an owner counted twice shows.
  bool countReaches(std::int64_t count) {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pasteboard->changeCount() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return pasteboard->changeCount() == count;
  }
  // Bytes past the largest request the server takes, so they can only travel in INCR steps.
  PasteboardData largerThanOneRequest() {
    // The limit is given in units of four bytes: 65535 units would be 262140 bytes, and the data
    // then 562140.
    std::size_t maximum = std::size_t{xcb_get_maximum_request_length(connection->xcb())} * 4;
    PasteboardData data(maximum + 300000);
    // The fixed seed gives the same bytes on each call, so a failure repeats; varied bytes let a
    // lost or swapped step show in the comparison.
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
  // Items are numbered from 1 when written, while data() below takes an index from 0.
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::source, bytes("dk.brenvald.kivo")));
  // The literal is split because the b after \xA5 is itself a hex digit and would be read as part
  // of the escape.
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::plainText, bytes("Bl\xC3\xA5" "b\xC3\xA6r")));
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::html, bytes("<b>Bl\xC3\xA5</b>")));
  ASSERT_TRUE(pasteboard->putItemFlavour(1, T::fileURL, bytes("file:///tmp/a%20b.txt")));
  ASSERT_TRUE(pasteboard->putItemFlavour(2, T::fileURL, bytes("file:///tmp/c.txt")));
  EXPECT_TRUE(pasteboard->isOwner());

  // TARGETS is the target under which a selection's owner lists the formats it can give.
  std::string targets = xclipReads("TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "text/html", "text/uri-list",
                             "org.nspasteboard.source"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
  }
  EXPECT_EQ(xclipReads("UTF8_STRING"), "Bl\xC3\xA5" "b\xC3\xA6r");
  EXPECT_EQ(xclipReads("text/html"), "<b>Bl\xC3\xA5</b>");
  // The files of both items come as one list in item order, each line ended by CR LF as
  // text/uri-list has it.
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
  // Comparing the whole content catches a step that was dropped, repeated or cut short.
  EXPECT_EQ(bytes(read), image);
}

TEST_F(X11PasteboardTest, WeReadWhatXclipPutsLargeOnesIncludedAndEachNewOwnerCountsOnce) {
  auto start = pasteboard->changeCount();
  auto text = xclipCopies("UTF8_STRING", bytes("fra xclip"));
  // xclip starts in its own time; a read before the count moves could still meet the previous
  // state.
  ASSERT_TRUE(countReaches(start + 1));
  EXPECT_FALSE(pasteboard->isOwner());
  EXPECT_EQ(pasteboard->itemTypes(), std::vector<std::vector<std::string>>{{std::string(T::plainText)}});
  EXPECT_EQ(pasteboard->string(), "fra xclip");

  // Taking it back and letting xclip take it again: one count each.
  auto ours = pasteboard->clearContents();
  // One for xclip's copy and one for this take.
  EXPECT_EQ(ours, start + 2);
  PasteboardData image = largerThanOneRequest();
  auto large = xclipCopies("image/png", image);
  ASSERT_TRUE(countReaches(start + 3));
  EXPECT_EQ(pasteboard->itemTypes(), std::vector<std::vector<std::string>>{{std::string(T::png)}});
  auto read = pasteboard->data(0, T::png);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, image);
  // Flavours can be added while we own the clipboard; after another client's take they are
  // refused, not mixed into its contents.
  EXPECT_FALSE(pasteboard->putItemFlavour(1, T::plainText, bytes("too late"))) << "xclip owns it now";
}

TEST_F(X11PasteboardTest, AnotherProgramsCopyIsToldAsItHappensAndOurOwnIsNot) {
  // The callback runs while the test thread sleeps, hence the atomic.
  std::atomic<int> told{0};
  ASSERT_TRUE(pasteboard->observeChanges([&] { ++told; }));
  auto start = pasteboard->changeCount();
  auto text = xclipCopies("UTF8_STRING", bytes("fra xclip"));
  ASSERT_TRUE(countReaches(start + 1));
  // The count can move before the observer has been called, so the callback gets a deadline of its
  // own.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (told == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(told, 1);

  (void)pasteboard->clearContents();
  // The new xclip is started before the assignment ends the old one, which had already lost the
  // clipboard to the clear above.
  text = xclipCopies("UTF8_STRING", bytes("igen"));
  // Three changes since the start: xclip, our clear, xclip again. Two of them are told.
  ASSERT_TRUE(countReaches(start + 3));
  // The observer refers to the local counter, so it is taken off before the counter goes out of
  // scope.
  ASSERT_TRUE(pasteboard->observeChanges({}));
  EXPECT_EQ(told, 2) << "our own take is not told";
}

// The desktop's clipboard manager as the freedesktop convention has it, reduced to plain text: asked
// to save, it reads the clipboard's text, takes the clipboard and serves that text from then on.
class TextClipboardManager {
 public:
  // Sets up atoms, window and ownership before the thread starts, because the thread reads them
  // without a lock. From then on the connection is left to the thread until it is joined.
  explicit TextClipboardManager(const std::string& display) : x_(xcb_connect(display.c_str(), nullptr)) {
    for (auto* name : {"CLIPBOARD_MANAGER", "SAVE_TARGETS", "CLIPBOARD", "UTF8_STRING", "TARGETS", "KEPT"}) {
      auto* reply = xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
      atoms_[name] = reply->atom;
      std::free(reply);
    }
    window_ = xcb_generate_id(x_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
    // The window is not shown; it exists to own selections and to receive the converted text as a
    // property.
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Owning this selection is how a clipboard manager makes itself known to other clients.
    xcb_set_selection_owner(x_, window_, atoms_["CLIPBOARD_MANAGER"], XCB_CURRENT_TIME);
    xcb_flush(x_);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread uses the connection, so it is joined before the disconnect. It polls, and so
  // notices the flag after its current event or 2 ms sleep.
  ~TextClipboardManager() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(x_);
  }
  bool asked() const { return asked_; }

 private:
  // Ends a selection request. The property says where the data was put, and XCB_ATOM_NONE there
  // says the request was refused. With an empty event mask the server sends it to the client that
  // created the requestor window.
  void notify(xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property,
              xcb_timestamp_t time) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.requestor = requestor;
    event.selection = selection;
    event.target = target;
    event.property = property;
    event.time = time;
    xcb_send_event(x_, 0, requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  }
  // A save runs over two events: the request is remembered and the clipboard's text asked for;
  // when the text arrives it is stored, the clipboard is taken, and then the saver is answered.
  // The answer comes last because the saver may leave as soon as it has it.
  void serve() {
    xcb_selection_request_event_t saving{};
    while (!stop_) {
      xcb_generic_event_t* event = xcb_poll_for_event(x_);
      if (event == nullptr) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      // The top bit marks events sent by another client. Selection answers come that way, so a
      // comparison without the mask would miss them.
      if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request.selection == atoms_["CLIPBOARD_MANAGER"] && request.target == atoms_["SAVE_TARGETS"]) {
          asked_ = true;
          // Copied, since the event is freed at the end of this round and the answer goes out in a
          // later one.
          saving = request;
          xcb_convert_selection(x_, window_, atoms_["CLIPBOARD"], atoms_["UTF8_STRING"], atoms_["KEPT"], request.time);
        } else if (request.selection == atoms_["CLIPBOARD"] && request.target == atoms_["UTF8_STRING"]) {
          xcb_change_property(x_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atoms_["UTF8_STRING"], 8,
                              std::uint32_t(kept_.size()), kept_.data());
          // Sent after the property is written, because the requestor reads it on this notice.
          notify(request.requestor, request.selection, request.target, request.property, request.time);
        } else if (request.selection == atoms_["CLIPBOARD"] && request.target == atoms_["TARGETS"]) {
          xcb_atom_t list[] = {atoms_["TARGETS"], atoms_["UTF8_STRING"]};
          xcb_change_property(x_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32, 2, list);
          notify(request.requestor, request.selection, request.target, request.property, request.time);
        } else {
          // A refusal is answered too, or the requestor would wait for its time-out.
          notify(request.requestor, request.selection, request.target, XCB_ATOM_NONE, request.time);
        }
      } else if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
        // The 1 deletes the property once read. The length counts four-byte units, so up to 4 MiB
        // are taken.
        auto* reply = xcb_get_property_reply(
            x_, xcb_get_property(x_, 1, window_, atoms_["KEPT"], XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        if (reply != nullptr) {
          auto* data = static_cast<const char*>(xcb_get_property_value(reply));
          kept_.assign(data, data + xcb_get_property_value_length(reply));
          std::free(reply);
        }
        xcb_set_selection_owner(x_, window_, atoms_["CLIPBOARD"], saving.time);
        notify(saving.requestor, saving.selection, saving.target, saving.property, saving.time);
      }
      std::free(event);
      xcb_flush(x_);
    }
  }

  xcb_connection_t* x_;
  std::map<std::string, xcb_atom_t> atoms_;
  xcb_window_t window_ = XCB_NONE;
  std::string kept_;
  std::atomic<bool> asked_{false}, stop_{false};
  std::thread thread_;
};

TEST_F(X11PasteboardTest, WhatWeOwnIsHandedToTheClipboardManagerAndOutlivesUs) {
  // Without a manager nothing waits.
  ASSERT_TRUE(pasteboard->replaceContents(std::vector{PasteboardItem{{{std::string(T::plainText), bytes("tabt")}}}}));
  auto ending = std::chrono::steady_clock::now();
  pasteboard.reset();
  // With no manager to ask, destroying an owning pasteboard must not sit out a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - ending, 1s);

  TextClipboardManager manager(server->displayName());
  pasteboard = X11Pasteboard::open(server->displayName());
  ASSERT_TRUE(pasteboard);
  ASSERT_TRUE(pasteboard->replaceContents(std::vector{PasteboardItem{{{std::string(T::plainText), bytes("bevaret")}}}}));
  pasteboard.reset();
  // Already true when the reset returns, so the handover takes place inside the destructor.
  EXPECT_TRUE(manager.asked());
  // The pasteboard is gone by now, so this text can only come from the manager.
  EXPECT_EQ(xclipReads("UTF8_STRING"), "bevaret");
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersCostsOnlyTheTimeOut) {
  // Collects log entries so that the time-out message can be looked for afterwards.
  auto logs = std::make_shared<MemoryLogSink>();
  setLogSink(logs);
  auto start = pasteboard->changeCount();
  // Another client takes the clipboard and then serves nobody.
  auto silent = X11Connection::open(server->displayName());
  ASSERT_TRUE(silent);
  xcb_window_t window = (*silent)->generateId();
  xcb_create_window((*silent)->xcb(), XCB_COPY_FROM_PARENT, window, (*silent)->root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // The test does not read this connection's events, so requests to its window stay unanswered.
  xcb_set_selection_owner((*silent)->xcb(), window, (*silent)->atoms()("CLIPBOARD"), XCB_CURRENT_TIME);
  (*silent)->flush();
  ASSERT_TRUE(countReaches(start + 1));
  auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(pasteboard->itemTypes().empty());
  EXPECT_FALSE(pasteboard->string());
  // Two reads that each run into the 700 ms time-out take about 1.4 s, well inside the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  bool said = false;
  for (const auto& entry : logs->entries()) said = said || entry.message.find("did not answer") != std::string::npos;
  EXPECT_TRUE(said);
  // The owner going away is a change too.
  silent->reset();
  // Closing the connection destroys the owning window and leaves the clipboard without an owner,
  // which counts as the second change.
  EXPECT_TRUE(countReaches(start + 2));
  EXPECT_TRUE(pasteboard->itemTypes().empty());
  setLogSink(nullptr);
}

}  // namespace
}  // namespace platform
