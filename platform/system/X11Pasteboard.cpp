#include "platform/system/X11Pasteboard.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/system/PasteboardTargets.h"
#include "platform/system/X11ServiceThread.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Connection.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

const Logger& log() {
  static const Logger logger("dk.brenvald.kivo", "pasteboard");
  return logger;
}

// A property as read from the server.
struct Property {
  xcb_atom_t type = XCB_ATOM_NONE;
  std::uint8_t format = 0;
  PasteboardData bytes;
};

}  // namespace

struct X11Pasteboard::State {
  State(X11ServiceThread& service, Options options);
  ~State();

  // ---- on the service thread ----
  xcb_timestamp_t serverTime();
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // A property's value; none when it is absent, unreadable or (then `tooLarge` is set) longer
  // than `largest` bytes, in which case it is left on the window unread.
  std::optional<Property> readProperty(xcb_window_t window, xcb_atom_t property, bool remove, std::size_t largest,
                                       bool& tooLarge);
  // Why a transfer gave nothing: the owner refused (or had nothing), offered more than the
  // reader keeps, let it wait past the read or transfer time-out, the reader stopped waiting, or
  // the clipboard got a new owner meanwhile. The first three are the owner's answer and are
  // kept for its ownership; the last two are not.
  enum class Miss { none, absent, tooLarge, late, readerLate, overtaken };
  std::optional<Property> fetch(xcb_atom_t target, std::size_t largest, SteadyClock::time_point deadline, Miss& miss);
  void refreshCache();
  std::optional<std::vector<std::string>> foreignTargets(SteadyClock::time_point deadline, Miss& miss);
  std::optional<PasteboardData> foreignData(const std::string& target, std::size_t largest,
                                            SteadyClock::time_point deadline, Miss& miss);
  // What boundedData and dataWithin answer, read on this thread; `deadline` is the reader's.
  std::expected<PasteboardData, Pasteboard::ReadFailure> read(std::size_t itemIndex, std::string_view type,
                                                              std::size_t largest, SteadyClock::time_point deadline);

  void onSelectionRequest(const xcb_selection_request_event_t& request);
  void onSelectionNotify(const xcb_selection_notify_event_t& notify);
  void onPropertyNotify(const xcb_property_notify_event_t& event);
  void onOwnerChange(const xcb_xfixes_selection_notify_event_t& event);
  void sendNextPiece(xcb_window_t requestor, xcb_atom_t property);
  void endTransfer(xcb_window_t requestor, xcb_atom_t property);
  void sweepWhileTransfersRun();
  xcb_window_t currentOwner();
  // Asks the desktop's clipboard manager to keep what we own, so that it outlives us.
  void handOverToManager();

  X11ServiceThread& service;
  X11Connection& x;
  Options options;
  std::size_t largestPiece = 0;
  xcb_window_t window = XCB_NONE;
  xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, timestamp = XCB_ATOM_NONE, incr = XCB_ATOM_NONE,
             multiple = XCB_ATOM_NONE, timeProperty = XCB_ATOM_NONE;
  std::vector<X11Subscription> subscriptions;
  bool hasXFixes = false;
  xcb_window_t lastOwner = XCB_NONE;  // without XFixes: the owner the count last saw

  std::atomic<std::int64_t> changeCount{0};
  // Held while the observer runs, so that removing it waits for a call in progress.
  std::mutex observerMutex;
  ChangeObserver observer;
  std::atomic<bool> owning{false};
  // The primary selection, taken only to paste what we own into a program that reads that one.
  xcb_atom_t primary = XCB_ATOM_PRIMARY;
  bool owningPrimary = false;
  xcb_timestamp_t primarySince = XCB_CURRENT_TIME;
  xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
  std::vector<PasteboardItem> items;
  std::set<std::string> declared;  // declared types of the first item still without data

  // A piece of another program's selection on its way to us.
  struct Incoming {
    xcb_atom_t target = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    bool notified = false;
    bool refused = false;
    bool incremental = false;
    bool finished = false;
    std::size_t largest = 0;
    bool tooLarge = false;
    SteadyClock::time_point lastProgress;
    // The change count the transfer was asked for: once it moves, the owner asked is gone.
    std::int64_t forCount = 0;
    Property result;
  };
  std::vector<Incoming*> incoming;
  unsigned nextProperty = 0;

  // Our data on its way to another program in INCR steps.
  struct Outgoing {
    xcb_atom_t type = XCB_ATOM_NONE;
    PasteboardData data;
    std::size_t offset = 0;
    bool sentEnd = false;
    SteadyClock::time_point lastProgress;
    X11Subscription subscription;
  };
  std::map<std::pair<xcb_window_t, xcb_atom_t>, Outgoing> outgoing;
  RunLoop::TimerId sweep = 0;

  // Another program's selection as read so far, for the change count it belongs to.
  std::int64_t cachedFor = -1;
  std::optional<std::vector<std::string>> cachedTargets;
  bool targetsFailed = false;
  std::optional<PasteboardData> cachedURIs;
  std::map<std::string, std::optional<PasteboardData>> cachedData;
  // Targets given up as larger than a reader kept, with the largest size that reader took.
  std::map<std::string, std::size_t> tooLargeFor;
};

namespace {
// Answers up to this size are kept for repeated asks; a larger one goes whole to its reader, so
// that a big copy is never held twice (a second ask reads it again).
constexpr std::size_t largestCached = std::size_t{1} << 20;
}  // namespace

X11Pasteboard::State::State(X11ServiceThread& serviceThread, Options chosen)
    : service(serviceThread), x(serviceThread.connection()), options(chosen) {
  X11Atoms& atoms = x.atoms();
  atoms.prefetch({"CLIPBOARD", "TARGETS", "TIMESTAMP", "INCR", "MULTIPLE", "KIVO_TIME", "UTF8_STRING"});
  clipboard = atoms("CLIPBOARD");
  targets = atoms("TARGETS");
  timestamp = atoms("TIMESTAMP");
  incr = atoms("INCR");
  multiple = atoms("MULTIPLE");
  timeProperty = atoms("KIVO_TIME");

  std::size_t maximum = std::size_t{xcb_get_maximum_request_length(x.xcb())} * 4;
  largestPiece = options.largestPiece != 0 ? options.largestPiece
                                           : std::min<std::size_t>(maximum > 1024 ? maximum - 1024 : maximum, 4u << 20);

  window = x.generateId();
  std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(x.xcb(), XCB_COPY_FROM_PARENT, window, x.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  x.selectInput(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
  subscriptions.emplace_back(x, x.onWindow(window, [this](const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
      case XCB_SELECTION_REQUEST:
        onSelectionRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        break;
      case XCB_SELECTION_NOTIFY:
        onSelectionNotify(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
        break;
      case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == clipboard) owning = false;
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == primary) owningPrimary = false;
        break;
      case XCB_PROPERTY_NOTIFY:
        onPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
        break;
      default:
        break;
    }
  }));

  if (auto fixes = x.extension(xcb_xfixes_id)) {
    auto version = x.reply(xcb_xfixes_query_version(x.xcb(), 5, 0), xcb_xfixes_query_version_reply);
    if (version) {
      hasXFixes = true;
      xcb_xfixes_select_selection_input(x.xcb(), window, clipboard,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      subscriptions.emplace_back(
          x, x.onEvent(static_cast<std::uint8_t>(fixes->firstEvent + XCB_XFIXES_SELECTION_NOTIFY),
                       [this](const xcb_generic_event_t& event) {
                         onOwnerChange(reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event));
                       }));
    }
  }
  if (!hasXFixes) {
    log().log(LogLevel::error, "the X server has no XFixes: clipboard changes are seen only as changes of owner");
    lastOwner = currentOwner();
  }
  x.flush();
}

void X11Pasteboard::State::sweepWhileTransfersRun() {
  // INCR transfers that the other side gave up on are dropped after a while; with none running
  // nothing needs to wake.
  if (sweep != 0) return;
  sweep = service.loop().every(std::chrono::seconds(2), [this] {
    auto now = SteadyClock::now();
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> stale;
    for (const auto& [key, transfer] : outgoing) {
      if (now - transfer.lastProgress > std::chrono::seconds(10)) stale.push_back(key);
    }
    for (const auto& [requestor, property] : stale) {
      log().log(LogLevel::notice, "a program stopped reading the clipboard half way; its transfer is dropped");
      endTransfer(requestor, property);
    }
    if (outgoing.empty()) {
      service.loop().cancel(sweep);
      sweep = 0;
    }
  });
}

X11Pasteboard::State::~State() {
  service.loop().cancel(sweep);
  outgoing.clear();
  subscriptions.clear();
  xcb_destroy_window(x.xcb(), window);
  x.flush();
}

bool X11Pasteboard::State::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  x.flush();
  return service.loop().runUntil(done, timeout);
}

xcb_timestamp_t X11Pasteboard::State::serverTime() {
  // The time of a property change of our own window is the server's time now.
  std::optional<xcb_timestamp_t> time;
  X11Subscription watch(x, x.onWindow(window, [&](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (change.atom == timeProperty) time = change.time;
  }));
  xcb_change_property(x.xcb(), XCB_PROP_MODE_APPEND, window, timeProperty, XCB_ATOM_INTEGER, 32, 0, nullptr);
  waitFor([&] { return time.has_value(); }, std::chrono::milliseconds(1000));
  return time.value_or(XCB_CURRENT_TIME);
}

xcb_window_t X11Pasteboard::State::currentOwner() {
  auto owner = x.reply(xcb_get_selection_owner(x.xcb(), clipboard), xcb_get_selection_owner_reply);
  return owner ? (*owner)->owner : XCB_NONE;
}

std::optional<Property> X11Pasteboard::State::readProperty(xcb_window_t from, xcb_atom_t property, bool remove,
                                                           std::size_t largest, bool& tooLarge) {
  Property out;
  std::uint32_t offset = 0;
  for (;;) {
    constexpr std::uint32_t piece = 1u << 20;  // in 32-bit units
    // The server deletes the property with the reply that reads its end, never before.
    auto reply = x.reply(xcb_get_property(x.xcb(), remove ? 1 : 0, from, property, XCB_GET_PROPERTY_TYPE_ANY, offset, piece),
                         xcb_get_property_reply);
    if (!reply) return std::nullopt;
    if ((*reply)->type == XCB_ATOM_NONE) return std::nullopt;
    out.type = (*reply)->type;
    out.format = (*reply)->format;
    auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply->get()));
    std::size_t length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply->get()), 0));
    if (offset == 0) {
      // The first reply tells the whole size: refuse it before reading on, or make room once.
      std::size_t total = length + (*reply)->bytes_after;
      if (total > largest) {
        tooLarge = true;
        return std::nullopt;
      }
      out.bytes.reserve(total);
    }
    out.bytes.insert(out.bytes.end(), value, value + length);
    if ((*reply)->bytes_after == 0) break;
    offset += static_cast<std::uint32_t>(length) / 4;
  }
  return out;
}

std::optional<Property> X11Pasteboard::State::fetch(xcb_atom_t target, std::size_t largest,
                                                     SteadyClock::time_point deadline, Miss& miss) {
  miss = Miss::none;
  Incoming transfer;
  transfer.target = target;
  transfer.largest = largest;
  transfer.property = x.atoms()("KIVO_SELECTION_" + std::to_string(nextProperty++ % 32));
  transfer.forCount = changeCount;
  const SteadyClock::time_point started = SteadyClock::now();
  transfer.lastProgress = started;
  incoming.push_back(&transfer);
  xcb_convert_selection(x.xcb(), window, clipboard, target, transfer.property, XCB_CURRENT_TIME);
  // The owner has the read time-out to answer and then to send each further piece, and the
  // transfer time-out for all of it: an owner that sends a little just in time is given up
  // too. A new owner ends it at once, since what was asked for is no longer on offer.
  const SteadyClock::time_point ends = std::min(started + options.transferTimeout, deadline);
  auto over = [&] {
    return transfer.finished || transfer.refused || transfer.tooLarge || changeCount != transfer.forCount;
  };
  for (;;) {
    if (over()) break;
    auto now = SteadyClock::now();
    auto until = std::min(transfer.lastProgress + options.readTimeout, ends);
    if (now >= until) break;
    auto progress = transfer.lastProgress;
    waitFor([&] { return over() || transfer.lastProgress != progress; },
            std::chrono::ceil<std::chrono::milliseconds>(until - now));
  }
  std::erase(incoming, &transfer);
  const std::string name = x.atoms().name(target);
  if (transfer.finished) return std::move(transfer.result);
  if (transfer.refused) {
    miss = Miss::absent;
    return std::nullopt;
  }
  if (transfer.tooLarge) {
    // Read no further: the owner is left to give up on a reader that stopped asking.
    miss = Miss::tooLarge;
    log().log(LogLevel::notice, "the clipboard's owner offers more than " + std::to_string(largest) + " bytes as " +
                                    name + "; the transfer is dropped");
  } else if (changeCount != transfer.forCount) {
    miss = Miss::overtaken;
    log().log(LogLevel::notice, "the clipboard got a new owner while " + name + " was on its way; the transfer is dropped");
  } else if (SteadyClock::now() >= started + options.transferTimeout) {
    miss = Miss::late;
    log().log(LogLevel::notice, "the clipboard's owner took more than " +
                                    std::to_string(options.transferTimeout.count()) + " ms over " + name +
                                    "; the transfer is dropped");
  } else if (SteadyClock::now() >= deadline) {
    miss = Miss::readerLate;
    log().log(LogLevel::notice, "the clipboard's owner did not hand over " + name +
                                    " in the time its reader waits; the transfer is dropped");
  } else {
    miss = Miss::late;
    log().log(LogLevel::notice, "the clipboard's owner did not answer for " + name + " in time");
  }
  // A piece still on its way lands on a property nobody reads any more.
  xcb_delete_property(x.xcb(), window, transfer.property);
  return std::nullopt;
}

void X11Pasteboard::State::onSelectionNotify(const xcb_selection_notify_event_t& notify) {
  for (Incoming* transfer : incoming) {
    if (transfer->notified || transfer->target != notify.target) continue;
    if (notify.property != XCB_ATOM_NONE && notify.property != transfer->property) continue;
    transfer->notified = true;
    transfer->lastProgress = SteadyClock::now();
    if (notify.property == XCB_ATOM_NONE) {
      transfer->refused = true;
      return;
    }
    // The INCR announcement is one 32-bit number, whatever the bound.
    auto property = readProperty(window, transfer->property, true, std::max<std::size_t>(transfer->largest, 4),
                                 transfer->tooLarge);
    if (transfer->tooLarge) return;
    if (!property) {
      transfer->refused = true;
    } else if (property->type == incr) {
      // The announced size is at least what follows: past the bound, nothing is asked for.
      std::uint32_t announced = 0;
      if (property->bytes.size() >= 4) std::memcpy(&announced, property->bytes.data(), 4);
      if (announced > transfer->largest) {
        transfer->tooLarge = true;
        return;
      }
      // Deleting the INCR property (done by the read) asks for the first piece.
      transfer->incremental = true;
      transfer->result.type = XCB_ATOM_NONE;
      transfer->result.bytes.reserve(announced);
    } else if (property->bytes.size() > transfer->largest) {
      transfer->tooLarge = true;
    } else {
      transfer->result = std::move(*property);
      transfer->finished = true;
    }
    return;
  }
}

void X11Pasteboard::State::onPropertyNotify(const xcb_property_notify_event_t& event) {
  if (event.state != XCB_PROPERTY_NEW_VALUE) return;
  for (Incoming* transfer : incoming) {
    if (!transfer->incremental || transfer->finished || transfer->property != event.atom) continue;
    auto& bytes = transfer->result.bytes;
    auto piece = readProperty(window, transfer->property, true, transfer->largest - bytes.size(), transfer->tooLarge);
    transfer->lastProgress = SteadyClock::now();
    if (transfer->tooLarge) return;
    if (!piece) {
      transfer->refused = true;
    } else if (piece->bytes.empty()) {
      transfer->finished = true;  // the closing piece
    } else {
      transfer->result.type = piece->type;
      transfer->result.format = piece->format;
      // Past an announcement that was too small, room grows by doubling, never past the bound.
      std::size_t needed = bytes.size() + piece->bytes.size();
      if (needed > bytes.capacity()) bytes.reserve(std::min(transfer->largest, std::max(needed, bytes.capacity() * 2)));
      bytes.insert(bytes.end(), piece->bytes.begin(), piece->bytes.end());
    }
    return;
  }
}

void X11Pasteboard::State::onOwnerChange(const xcb_xfixes_selection_notify_event_t& event) {
  if (event.selection != clipboard) return;
  // Our own takes were counted when we made them.
  if (event.owner == window && event.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) return;
  owning = false;
  // Counted under the observer's lock, so that whoever sees the new count and then removes the
  // observer finds it already told.
  std::lock_guard lock(observerMutex);
  ++changeCount;
  if (observer) observer();
}

void X11Pasteboard::State::onSelectionRequest(const xcb_selection_request_event_t& request) {
  xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  auto answer = [&](bool served) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(x.xcb(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    x.flush();
  };
  // The primary selection serves the clipboard's contents while both are ours.
  bool asPrimary = request.selection == primary && owningPrimary;
  xcb_timestamp_t since = asPrimary ? primarySince : ownedSince;
  bool current = request.time == XCB_CURRENT_TIME || since == XCB_CURRENT_TIME || request.time >= since;
  if ((request.selection != clipboard && !asPrimary) || !owning || !current || request.target == multiple) {
    answer(false);
    return;
  }
  if (request.target == targets) {
    std::vector<xcb_atom_t> list{targets, timestamp};
    for (const auto& name : PasteboardTargets::offered(items)) list.push_back(x.atoms()(name));
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(list.size()), list.data());
    answer(true);
    return;
  }
  if (request.target == timestamp) {
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                        &ownedSince);
    answer(true);
    return;
  }
  auto bytes = PasteboardTargets::serve(items, x.atoms().name(request.target));
  if (!bytes) {
    answer(false);
    return;
  }
  if (bytes->size() <= largestPiece) {
    xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                        static_cast<std::uint32_t>(bytes->size()), bytes->data());
    answer(true);
    return;
  }
  // Too large for one request: announce the size, then hand over a piece each time the
  // requestor deletes the property.
  auto key = std::pair{request.requestor, property};
  endTransfer(request.requestor, property);
  Outgoing& transfer = outgoing[key];
  sweepWhileTransfersRun();
  transfer.type = request.target;
  transfer.data = std::move(*bytes);
  transfer.lastProgress = SteadyClock::now();
  transfer.subscription = X11Subscription(x, x.onWindow(request.requestor, [this, key](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
    const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
    if (change.atom == key.second && change.state == XCB_PROPERTY_DELETE) sendNextPiece(key.first, key.second);
  }));
  x.selectInput(request.requestor, XCB_EVENT_MASK_PROPERTY_CHANGE);
  std::uint32_t size = static_cast<std::uint32_t>(transfer.data.size());
  xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
  answer(true);
}

void X11Pasteboard::State::sendNextPiece(xcb_window_t requestor, xcb_atom_t property) {
  auto it = outgoing.find({requestor, property});
  if (it == outgoing.end()) return;
  Outgoing& transfer = it->second;
  if (transfer.sentEnd) {
    endTransfer(requestor, property);
    return;
  }
  std::size_t length = std::min(largestPiece, transfer.data.size() - transfer.offset);
  xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, requestor, property, transfer.type, 8,
                      static_cast<std::uint32_t>(length), transfer.data.data() + transfer.offset);
  transfer.offset += length;
  transfer.lastProgress = SteadyClock::now();
  // The zero-length piece that closes the transfer is the last one written.
  if (length == 0) transfer.sentEnd = true;
  x.flush();
}

void X11Pasteboard::State::endTransfer(xcb_window_t requestor, xcb_atom_t property) {
  if (outgoing.erase({requestor, property}) == 0) return;
  bool more = std::ranges::any_of(outgoing, [&](const auto& entry) { return entry.first.first == requestor; });
  if (!more) x.deselectInput(requestor, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

void X11Pasteboard::State::refreshCache() {
  std::int64_t count = changeCount;
  if (count == cachedFor) return;
  cachedFor = count;
  cachedTargets.reset();
  targetsFailed = false;
  cachedURIs.reset();
  cachedData.clear();
  tooLargeFor.clear();
}

std::optional<std::vector<std::string>> X11Pasteboard::State::foreignTargets(SteadyClock::time_point deadline,
                                                                               Miss& miss) {
  refreshCache();
  if (cachedTargets) return cachedTargets;
  if (targetsFailed) {
    miss = Miss::absent;
    return std::nullopt;
  }
  if (currentOwner() == XCB_NONE) {
    cachedTargets = std::vector<std::string>{};
    return cachedTargets;
  }
  auto list = fetch(targets, options.largestList, deadline, miss);
  if (!list || list->format != 32) {
    // Only the owner's own answer stands for its ownership; a reader that stopped waiting, or a
    // new owner, leaves the next reader to ask again.
    if (miss != Miss::readerLate && miss != Miss::overtaken) {
      targetsFailed = true;
      miss = Miss::absent;
    }
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::vector<xcb_atom_t> atoms(list->bytes.size() / 4);
  std::memcpy(atoms.data(), list->bytes.data(), atoms.size() * 4);
  for (xcb_atom_t atom : atoms) {
    if (auto name = x.atoms().name(atom); !name.empty()) names.push_back(std::move(name));
  }
  for (std::string_view uris : {PasteboardTargets::uriList, std::string_view("x-special/gnome-copied-files")}) {
    if (std::ranges::find(names, uris) != names.end()) {
      Miss urisMiss = Miss::none;
      cachedURIs = foreignData(std::string(uris), options.largestList, deadline, urisMiss);
      if (urisMiss == Miss::readerLate || urisMiss == Miss::overtaken) {
        miss = urisMiss;
        return std::nullopt;
      }
      break;
    }
  }
  cachedTargets = std::move(names);
  return cachedTargets;
}

std::optional<PasteboardData> X11Pasteboard::State::foreignData(const std::string& target, std::size_t largest,
                                                                SteadyClock::time_point deadline, Miss& miss) {
  miss = Miss::none;
  if (auto cached = cachedData.find(target); cached != cachedData.end()) {
    if (!cached->second) {
      miss = Miss::absent;
    } else if (cached->second->size() > largest) {
      miss = Miss::tooLarge;
      return std::nullopt;
    }
    return cached->second;
  }
  if (auto refused = tooLargeFor.find(target); refused != tooLargeFor.end() && largest <= refused->second) {
    miss = Miss::tooLarge;
    return std::nullopt;
  }
  auto read = fetch(x.atoms()(target), largest, deadline, miss);
  if (miss == Miss::tooLarge) {
    tooLargeFor[target] = largest;
    return std::nullopt;
  }
  if (miss == Miss::readerLate || miss == Miss::overtaken) return std::nullopt;
  std::optional<PasteboardData> bytes;
  if (read) bytes = std::move(read->bytes);
  if (!bytes || bytes->size() <= largestCached) cachedData[target] = bytes;
  return bytes;
}

// ---- the pasteboard ----

std::unique_ptr<X11Pasteboard> X11Pasteboard::open(const std::string& displayName, Options options) {
  auto service = X11ServiceThread::start(displayName, "kivo-clipboard");
  if (!service) return nullptr;
  std::unique_ptr<X11Pasteboard> pasteboard(new X11Pasteboard());
  pasteboard->state_ = service->perform([&] { return std::make_unique<State>(*service, options); });
  pasteboard->service_ = std::move(service);
  return pasteboard;
}

X11Pasteboard::~X11Pasteboard() {
  if (service_) {
    service_->perform([this] {
      if (state_) state_->handOverToManager();
      state_.reset();
    });
  }
}

void X11Pasteboard::State::handOverToManager() {
  if (!owning || x.isLost()) return;
  X11Atoms& atoms = x.atoms();
  xcb_atom_t manager = atoms("CLIPBOARD_MANAGER");
  xcb_atom_t saveTargets = atoms("SAVE_TARGETS");
  auto owner = x.reply(xcb_get_selection_owner(x.xcb(), manager), xcb_get_selection_owner_reply);
  if (!owner || (*owner)->owner == XCB_NONE) return;
  // The manager reads our targets and their data through the ordinary requests, answered while we
  // wait, then tells us it is done; one that never does costs at most the wait.
  bool done = false;
  X11Subscription watch(x, x.onWindow(window, [&](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return;
    const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
    if (notify.selection == manager) done = true;
  }));
  // The targets to keep: our data's, not TARGETS and TIMESTAMP, which the manager answers itself.
  std::vector<xcb_atom_t> kept;
  for (const auto& name : PasteboardTargets::offered(items)) kept.push_back(atoms(name));
  if (kept.empty()) return;
  xcb_atom_t property = atoms("KIVO_SAVED");
  xcb_change_property(x.xcb(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(kept.size()), kept.data());
  xcb_convert_selection(x.xcb(), window, manager, saveTargets, property, serverTime());
  if (!waitFor([&] { return done || x.isLost(); }, std::chrono::seconds(3))) {
    log().log(LogLevel::error, "the clipboard manager did not take over the clipboard in time");
  }
}

std::int64_t X11Pasteboard::changeCount() {
  if (!state_->hasXFixes) {
    service_->perform([this] {
      xcb_window_t owner = state_->currentOwner();
      if (owner != state_->lastOwner && owner != state_->window) ++state_->changeCount;
      state_->lastOwner = owner;
    });
  }
  return state_->changeCount;
}

bool X11Pasteboard::observeChanges(ChangeObserver observer) {
  // Without XFixes a change is found only by asking for the owner.
  if (!state_->hasXFixes) return false;
  std::lock_guard lock(state_->observerMutex);
  state_->observer = std::move(observer);
  return true;
}

bool X11Pasteboard::shareAsPrimary() {
  return service_->perform([this] {
    State& s = *state_;
    if (!s.owning || s.items.empty()) return false;
    xcb_timestamp_t time = s.serverTime();
    xcb_set_selection_owner(s.x.xcb(), s.window, s.primary, time);
    auto owner = s.x.reply(xcb_get_selection_owner(s.x.xcb(), s.primary), xcb_get_selection_owner_reply);
    s.owningPrimary = owner && (*owner)->owner == s.window;
    s.primarySince = time;
    return s.owningPrimary;
  });
}

std::int64_t X11Pasteboard::clearContents() {
  return service_->perform([this] {
    State& s = *state_;
    xcb_timestamp_t time = s.serverTime();
    xcb_set_selection_owner(s.x.xcb(), s.window, s.clipboard, time);
    s.owning = s.currentOwner() == s.window;
    if (!s.owning) log().log(LogLevel::error, "the clipboard could not be taken");
    s.ownedSince = time;
    s.lastOwner = s.window;
    s.items.clear();
    s.declared.clear();
    return ++s.changeCount;
  });
}

std::int64_t X11Pasteboard::declareTypes(std::span<const std::string> types) {
  std::int64_t count = clearContents();
  service_->perform([&] {
    State& s = *state_;
    if (!s.owning || types.empty()) return;
    PasteboardItem item;
    for (const auto& type : types) {
      if (!item.find(type)) item.flavours.push_back({type, {}});
    }
    s.items.push_back(std::move(item));
    s.declared.insert(types.begin(), types.end());
  });
  return count;
}

bool X11Pasteboard::setData(std::string_view type, std::span<const std::uint8_t> data) {
  return service_->perform([&] {
    State& s = *state_;
    if (!s.owning || s.items.empty()) return false;
    auto& flavours = s.items.front().flavours;
    auto it = std::ranges::find(flavours, type, &PasteboardFlavour::type);
    if (it == flavours.end()) return false;
    it->data.assign(data.begin(), data.end());
    s.declared.erase(std::string(type));
    return true;
  });
}

bool X11Pasteboard::writeItems(std::span<const PasteboardItem> items) {
  return service_->perform([&] {
    State& s = *state_;
    if (!s.owning) return false;
    s.items.insert(s.items.end(), items.begin(), items.end());
    return true;
  });
}

bool X11Pasteboard::putItemFlavour(std::size_t itemNumber, std::string_view type, std::span<const std::uint8_t> data) {
  return service_->perform([&] {
    State& s = *state_;
    if (!s.owning || itemNumber == 0) return false;
    if (s.items.size() < itemNumber) s.items.resize(itemNumber);
    auto& flavours = s.items[itemNumber - 1].flavours;
    auto it = std::ranges::find(flavours, type, &PasteboardFlavour::type);
    if (it == flavours.end()) {
      flavours.push_back({std::string(type), PasteboardData(data.begin(), data.end())});
    } else {
      it->data.assign(data.begin(), data.end());
    }
    if (itemNumber == 1) s.declared.erase(std::string(type));
    return true;
  });
}

bool X11Pasteboard::isOwner() {
  return service_->perform([this] {
    State& s = *state_;
    if (s.owning && s.currentOwner() != s.window) s.owning = false;
    return s.owning.load();
  });
}

std::vector<std::vector<std::string>> X11Pasteboard::itemTypes() {
  return service_->perform([this] {
    State& s = *state_;
    std::vector<std::vector<std::string>> out;
    if (s.owning) {
      for (const auto& item : s.items) {
        auto& types = out.emplace_back();
        for (const auto& flavour : item.flavours) types.push_back(flavour.type);
      }
      return out;
    }
    State::Miss miss = State::Miss::none;
    auto targets = s.foreignTargets(SteadyClock::time_point::max(), miss);
    if (!targets) return out;
    return PasteboardTargets::itemTypes(*targets, s.cachedURIs);
  });
}

std::optional<PasteboardData> X11Pasteboard::data(std::size_t itemIndex, std::string_view type) {
  return boundedData(itemIndex, type, std::numeric_limits<std::size_t>::max());
}

std::optional<PasteboardData> X11Pasteboard::boundedData(std::size_t itemIndex, std::string_view type,
                                                         std::size_t largest) {
  return service_->perform([&]() -> std::optional<PasteboardData> {
    auto bytes = state_->read(itemIndex, type, largest, SteadyClock::time_point::max());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  });
}

std::expected<PasteboardData, Pasteboard::ReadFailure> X11Pasteboard::dataWithin(std::size_t itemIndex,
                                                                                 std::string_view type,
                                                                                 std::size_t largest,
                                                                                 std::chrono::milliseconds within) {
  const auto deadline = SteadyClock::now() + within;
  if (service_->isCurrent()) return state_->read(itemIndex, type, largest, deadline);
  // The answer is met on its own: a caller that stopped waiting leaves the read to end on the
  // clipboard's thread, which drops what it found.
  struct Answer {
    std::mutex mutex;
    std::condition_variable given;
    std::optional<std::expected<PasteboardData, ReadFailure>> result;
  };
  auto answer = std::make_shared<Answer>();
  service_->post([state = state_.get(), answer, itemIndex, type = std::string(type), largest, deadline] {
    // Queued behind other work past the caller's wait: nothing is asked of the owner.
    auto result = SteadyClock::now() < deadline ? state->read(itemIndex, type, largest, deadline)
                                                : std::unexpected(ReadFailure::late);
    std::lock_guard lock(answer->mutex);
    answer->result = std::move(result);
    answer->given.notify_all();
  });
  std::unique_lock lock(answer->mutex);
  if (!answer->given.wait_until(lock, deadline, [&] { return answer->result.has_value(); })) {
    return std::unexpected(ReadFailure::late);
  }
  return std::move(*answer->result);
}

std::expected<PasteboardData, Pasteboard::ReadFailure> X11Pasteboard::State::read(std::size_t itemIndex,
                                                                                  std::string_view type,
                                                                                  std::size_t largest,
                                                                                  SteadyClock::time_point deadline) {
  auto failed = [](Miss miss) {
    switch (miss) {
      case Miss::tooLarge:
        return std::unexpected(ReadFailure::tooLarge);
      case Miss::late:
      case Miss::readerLate:
        return std::unexpected(ReadFailure::late);
      default:
        return std::unexpected(ReadFailure::absent);
    }
  };
  if (owning) {
    if (itemIndex >= items.size()) return failed(Miss::absent);
    if (itemIndex == 0 && declared.contains(std::string(type))) return failed(Miss::absent);
    const auto* flavour = items[itemIndex].find(type);
    if (!flavour) return failed(Miss::absent);
    if (flavour->data.size() > largest) return failed(Miss::tooLarge);
    return flavour->data;
  }
  Miss miss = Miss::none;
  auto offered = foreignTargets(deadline, miss);
  if (!offered) return failed(miss);
  if (type == PasteboardType::fileURL) {
    if (!cachedURIs) return failed(Miss::absent);
    auto files = PasteboardTargets::fileURLs(*cachedURIs);
    if (itemIndex >= files.size()) return failed(Miss::absent);
    if (files[itemIndex].size() > largest) return failed(Miss::tooLarge);
    return PasteboardData(files[itemIndex].begin(), files[itemIndex].end());
  }
  // Every type but the files' is on the first item.
  if (itemIndex != 0) return failed(Miss::absent);
  auto target = PasteboardTargets::targetFor(type, *offered);
  if (!target) return failed(Miss::absent);
  auto bytes = *target == PasteboardTargets::uriList && cachedURIs ? cachedURIs
                                                                   : foreignData(*target, largest, deadline, miss);
  if (!bytes) return failed(miss == Miss::none ? Miss::absent : miss);
  if (bytes->size() > largest) return failed(Miss::tooLarge);
  auto converted = PasteboardTargets::convert(type, *target, std::move(*bytes));
  if (!converted) return failed(Miss::absent);
  // UTF-16 text grows on its way to UTF-8.
  if (converted->size() > largest) return failed(Miss::tooLarge);
  return std::move(*converted);
}

std::unique_ptr<Pasteboard> Pasteboard::makeReal(X11Connection& connection) {
  if (auto pasteboard = X11Pasteboard::open(connection.displayName())) return pasteboard;
  log().log(LogLevel::error, "the clipboard has no X connection of its own; an in-memory pasteboard serves instead");
  return makeSimulated();
}

}  // namespace platform
