// The recording client: a plain X program that plays "the other app" in end-to-end tests. It
// shows one window, takes the keyboard focus, and reports on its standard output, one line per
// happening, what a person would see arrive in a text field:
//   ready <window>        mapped and focused; <window> in decimal
//   text <hex>            characters typed through the keyboard (UTF-8, hex-encoded)
//   backspace             the BackSpace key
//   paste <hex>           the CLIPBOARD's text, read on Control-V
//   paste-failed          Control-V while the CLIPBOARD held no text
//   chord <name>          any other key pressed with Control, Alt or Super ("ctrl+x")
// It reads commands from its standard input: "focus" takes the focus again (answered by
// "ready"), "quit" ends it. RecordingClient (RecordingClient.h) is the side tests use.

#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Keyboard.h"

namespace {

using platform::X11Connection;
using platform::X11Keyboard;
namespace Codes = platform::X11KeyCodes;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Recorder final {
 public:
  Recorder(X11Connection& connection, X11Keyboard& keyboard) : connection_(connection), keyboard_(keyboard) {}

  bool show() {
    xcb_connection_t* c = connection_.xcb();
    window_ = connection_.generateId();
    std::uint32_t values[] = {connection_.screen().white_pixel,
                              XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                  XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_.root(), 100, 100, 320, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection_.screen().root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    auto& atoms = connection_.atoms();
    const char title[] = "Recording client";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atoms("_NET_WM_NAME"), atoms("UTF8_STRING"), 8,
                        sizeof title - 1, title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                        title);
    const char windowClass[] = "recording-client\0RecordingClient";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof windowClass, windowClass);
    auto pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, atoms("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Input hint: the window takes the focus when a window manager offers it.
    std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    subscription_ = platform::X11Subscription(
        connection_, connection_.onWindow(window_, [this](const xcb_generic_event_t& event) { handle(event); }));
    xcb_map_window(c, window_);
    connection_.flush();
    return true;
  }

  // Asks for the focus: directly, and through the window manager's active-window request when
  // one runs (it would otherwise hand the focus back to the window it thinks is active).
  void takeFocus() {
    wantsReady_ = true;
    if (!mapped_) return;
    xcb_connection_t* c = connection_.xcb();
    auto& atoms = connection_.atoms();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = atoms("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;  // from a pager: obeyed without focus-stealing checks
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, connection_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    connection_.flush();
    checkFocus();
  }

  void retryFocus() {
    if (wantsReady_ && mapped_) takeFocus();
  }

  void checkFocus() {
    if (!wantsReady_) return;
    auto focus = connection_.reply(xcb_get_input_focus(connection_.xcb()), xcb_get_input_focus_reply);
    if (focus && (*focus)->focus == window_) {
      wantsReady_ = false;
      say("ready " + std::to_string(window_));
    }
  }

 private:
  void handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        mapped_ = true;
        if (wantsReady_) takeFocus();
        break;
      case XCB_FOCUS_IN:
        checkFocus();
        break;
      case XCB_KEY_PRESS:
        press(reinterpret_cast<const xcb_key_press_event_t&>(event));
        break;
      case XCB_KEY_RELEASE: {
        const auto& key = reinterpret_cast<const xcb_key_release_event_t&>(event);
        (void)keyboard_.release(key.detail, key.state);
        break;
      }
      case XCB_SELECTION_NOTIFY:
        pasted(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
        break;
      default:
        break;
    }
  }

  void press(const xcb_key_press_event_t& key) {
    auto pressed = keyboard_.press(key.detail, key.state);
    std::string characters;
    xkb_keysym_t keysym = 0;
    if (pressed) {
      if (pressed->isModifier) return;
      characters = pressed->characters;
      keysym = pressed->keysym;
    } else {
      // A key code outside the layout's keys (a spare one lent to a character) types what the
      // current key map gives it.
      xkb_state* state = xkb_state_new(keyboard_.keymap());
      xkb_state_update_mask(state, key.state & 0xff, 0, 0, 0, 0, 0);
      char text[32] = {};
      xkb_state_key_get_utf8(state, key.detail, text, sizeof text);
      keysym = xkb_state_key_get_one_sym(state, key.detail);
      xkb_state_unref(state);
      characters = text;
    }
    auto chord = key.state & (Codes::controlMask | Codes::altMask | Codes::superMask);
    if (chord == Codes::controlMask && (keysym == XKB_KEY_v || keysym == XKB_KEY_V)) {
      requestPaste();
      return;
    }
    if (chord != 0) {
      std::string name = std::string(chord & Codes::controlMask ? "ctrl+" : "") + (chord & Codes::altMask ? "alt+" : "") +
                         (chord & Codes::superMask ? "super+" : "");
      char symbol[64] = {};
      xkb_keysym_get_name(keysym, symbol, sizeof symbol);
      enqueue("chord " + name + symbol);
      return;
    }
    if (keysym == XKB_KEY_BackSpace) {
      enqueue("backspace");
      return;
    }
    if (characters == "\r") characters = "\n";
    if (characters.empty() || (characters.size() == 1 && static_cast<unsigned char>(characters[0]) < 0x20 &&
                               characters[0] != '\n' && characters[0] != '\t')) {
      return;
    }
    enqueue("text " + hex(characters));
  }

  // Like a text field, the paste lands where the caret was when Control-V was pressed: keys that
  // arrive while the selection is on its way wait behind it.
  void requestPaste() {
    auto& atoms = connection_.atoms();
    xcb_convert_selection(connection_.xcb(), window_, atoms("CLIPBOARD"), atoms("UTF8_STRING"),
                          atoms("KIVO_RECORDED_PASTE"), XCB_CURRENT_TIME);
    connection_.flush();
    ++pastesPending_;
  }

  void pasted(const xcb_selection_notify_event_t& notice) {
    if (pastesPending_ == 0) return;
    std::string line = "paste-failed";
    if (notice.property != XCB_ATOM_NONE) {
      auto reply = connection_.reply(
          xcb_get_property(connection_.xcb(), 1, window_, notice.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
          xcb_get_property_reply);
      if (reply && (*reply)->type != XCB_ATOM_NONE) {
        const char* bytes = static_cast<const char*>(xcb_get_property_value(reply->get()));
        line = "paste " + hex(std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply->get()))));
      }
    }
    --pastesPending_;
    say(line);
    while (pastesPending_ == 0 && !waiting_.empty()) {
      say(waiting_.front());
      waiting_.pop_front();
    }
  }

  void enqueue(const std::string& line) {
    if (pastesPending_ > 0) {
      waiting_.push_back(line);
    } else {
      say(line);
    }
  }

  X11Connection& connection_;
  X11Keyboard& keyboard_;
  xcb_window_t window_ = 0;
  platform::X11Subscription subscription_;
  bool mapped_ = false;
  bool wantsReady_ = true;
  int pastesPending_ = 0;
  std::deque<std::string> waiting_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string display = argc > 1 ? argv[1] : "";
  auto opened = X11Connection::open(display);
  if (!opened) {
    std::fprintf(stderr, "recording client: %s\n", opened.error().message.c_str());
    return 2;
  }
  platform::RunLoop& loop = platform::mainQueue();
  auto connection = std::move(*opened);
  connection->setConnectionLostHandler([&](const std::string&) { loop.stop(); });
  connection->attach(loop);
  auto keyboard = X11Keyboard::create(*connection);
  if (!keyboard) {
    std::fprintf(stderr, "recording client: no keyboard: %s\n", keyboard.error().message.c_str());
    return 2;
  }
  Recorder recorder(*connection, **keyboard);
  recorder.show();

  std::string commands;
  loop.watch(STDIN_FILENO, [&](unsigned) {
    char buffer[256];
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      loop.stop();  // the test has gone
      return;
    }
    commands.append(buffer, static_cast<std::size_t>(got));
    for (auto end = commands.find('\n'); end != std::string::npos; end = commands.find('\n')) {
      std::string command = commands.substr(0, end);
      commands.erase(0, end + 1);
      if (command == "focus") recorder.takeFocus();
      if (command == "quit") loop.stop();
    }
  });
  // The window manager may take a moment to hand over the focus; ask again until it is ours.
  loop.every(std::chrono::milliseconds(100), [&] { recorder.retryFocus(); });
  loop.run();
  return 0;
}
