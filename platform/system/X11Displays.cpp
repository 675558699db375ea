#include "platform/system/X11Displays.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "gamma");
  return logger;
}

}  // namespace

struct X11Displays::Observers {
  std::mutex mutex;
  DisplayObserver next = 1;
  std::map<DisplayObserver, std::function<void()>> handlers;
};

X11Displays::X11Displays(X11Connection& connection, std::optional<std::filesystem::path> originals)
    : desktop_(X11Desktop::shared(connection)),
      originals_(originals ? *originals : GammaOriginals::defaultFile().value_or(std::filesystem::path()),
                 connection.displayName()),
      observers_(std::make_shared<Observers>()) {
  randr_ = connection.extension(xcb_randr_id).has_value();
  refresh();
  std::weak_ptr<Observers> weak = observers_;
  screensHandler_ = desktop_->screens().onChange([this, weak] {
    refresh();
    mainQueue().post([weak] {
      auto observers = weak.lock();
      if (!observers) return;
      std::vector<std::function<void()>> handlers;
      {
        std::lock_guard lock(observers->mutex);
        for (auto& entry : observers->handlers) handlers.push_back(entry.second);
      }
      for (auto& handler : handlers) handler();
    });
  });

  // A run that ended without putting its tables back left them in the file.
  auto left = originals_.leftBehind();
  if (!left.empty()) {
    int restored = 0;
    for (auto& [crtc, table] : left) restored += writeCrtc(crtc, table) ? 1 : 0;
    log().notice("gammatabeller efterladt af en tidligere kørsel er lagt tilbage på " + std::to_string(restored) +
                 " skærm(e)");
  }
  originals_.clear();
}

X11Displays::~X11Displays() {
  desktop_->screens().removeHandler(screensHandler_);
  restoreTransferTables();
}

void X11Displays::refresh() {
  std::vector<DisplayDescription> displays;
  std::map<DisplayID, Rect> frames;
  for (const X11Screen& screen : desktop_->screens().screens()) {
    DisplayDescription d;
    d.id = screen.id;
    d.uuid = X11Desktop::displayUUID(screen.name);
    d.frame = desktop_->toGlobal(screen.xFrame);
    d.workArea = desktop_->toGlobal(desktop_->screens().toX(screen.visibleFrame));
    d.isMain = screen.primary;
    d.refreshRate = screen.refreshRate;
    displays.push_back(d);
    frames.emplace(screen.id, screen.xFrame);
  }
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
  rootFrames_ = std::move(frames);
}

std::vector<DisplayDescription> X11Displays::displays() {
  std::lock_guard lock(mutex_);
  return displays_;
}

Point X11Displays::cursorLocation() {
  auto pointer = desktop_->fetch(xcb_query_pointer(desktop_->xcb(), desktop_->root()), xcb_query_pointer_reply);
  if (!pointer) return {};
  return desktop_->toGlobal(Point{static_cast<double>(pointer->root_x), static_cast<double>(pointer->root_y)});
}

std::vector<xcb_randr_crtc_t> X11Displays::crtcsOf(DisplayID display) {
  std::vector<xcb_randr_crtc_t> result;
  if (!randr_) return result;
  std::optional<Rect> frame;
  {
    std::lock_guard lock(mutex_);
    auto found = rootFrames_.find(display);
    if (found == rootFrames_.end()) return result;
    frame = found->second;
  }
  auto resources = desktop_->fetch(xcb_randr_get_screen_resources_current(desktop_->xcb(), desktop_->root()),
                                   xcb_randr_get_screen_resources_current_reply);
  if (!resources) return result;
  xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    auto info = desktop_->fetch(xcb_randr_get_crtc_info(desktop_->xcb(), crtcs[i], resources->config_timestamp),
                                xcb_randr_get_crtc_info_reply);
    if (!info || info->mode == XCB_NONE) continue;
    Rect shown(info->x, info->y, info->width, info->height);
    // A display (a RandR monitor) is shown by the CRTCs inside its frame; the whole root
    // (display 0) by all of them.
    if (display == 0 || (frame->contains(shown.origin) && shown.maxX() <= frame->maxX() && shown.maxY() <= frame->maxY())) {
      result.push_back(crtcs[i]);
    }
  }
  return result;
}

std::optional<GammaChannels> X11Displays::readCrtc(xcb_randr_crtc_t crtc) {
  auto reply = desktop_->fetch(xcb_randr_get_crtc_gamma(desktop_->xcb(), crtc), xcb_randr_get_crtc_gamma_reply);
  if (!reply || reply->size == 0) return std::nullopt;
  auto channel = [&](const std::uint16_t* values) {
    std::vector<float> samples(reply->size);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(values[i]) / 65535.0f;
    return samples;
  };
  return GammaChannels{channel(xcb_randr_get_crtc_gamma_red(reply.get())), channel(xcb_randr_get_crtc_gamma_green(reply.get())),
                       channel(xcb_randr_get_crtc_gamma_blue(reply.get()))};
}

bool X11Displays::writeCrtc(xcb_randr_crtc_t crtc, const GammaChannels& table) {
  auto size = desktop_->fetch(xcb_randr_get_crtc_gamma_size(desktop_->xcb(), crtc), xcb_randr_get_crtc_gamma_size_reply);
  if (!size || size->size == 0 || table.size() == 0) return false;
  GammaChannels fitted = table.resampled(size->size);
  auto channel = [](const std::vector<float>& samples) {
    std::vector<std::uint16_t> values(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      float s = std::isfinite(samples[i]) ? std::clamp(samples[i], 0.0f, 1.0f) : 0.0f;
      values[i] = static_cast<std::uint16_t>(std::lround(s * 65535.0f));
    }
    return values;
  };
  auto red = channel(fitted.red), green = channel(fitted.green), blue = channel(fitted.blue);
  return desktop_->succeeded(
      xcb_randr_set_crtc_gamma_checked(desktop_->xcb(), crtc, size->size, red.data(), green.data(), blue.data()));
}

std::uint32_t X11Displays::gammaTableCapacity(DisplayID display) {
  auto crtcs = crtcsOf(display);
  if (crtcs.empty()) return 0;
  auto size = desktop_->fetch(xcb_randr_get_crtc_gamma_size(desktop_->xcb(), crtcs.front()),
                              xcb_randr_get_crtc_gamma_size_reply);
  return size ? size->size : 0;
}

std::int32_t X11Displays::transferTable(DisplayID display, GammaChannels& table) {
  auto crtcs = crtcsOf(display);
  if (crtcs.empty()) return displayIllegalArgument;
  auto read = readCrtc(crtcs.front());
  if (!read) return displayFailure;
  table = std::move(*read);
  return 0;
}

std::int32_t X11Displays::setTransferTable(DisplayID display, const GammaChannels& table) {
  if (table.size() == 0 || table.green.size() != table.size() || table.blue.size() != table.size()) {
    return displayIllegalArgument;
  }
  auto crtcs = crtcsOf(display);
  if (crtcs.empty()) return displayIllegalArgument;
  std::lock_guard lock(mutex_);
  bool all = true;
  for (xcb_randr_crtc_t crtc : crtcs) {
    // The original is on record (and in the file) before the first change reaches the screen.
    if (!originals_.tables().contains(crtc)) {
      auto original = readCrtc(crtc);
      if (!original) {
        all = false;
        continue;
      }
      originals_.keep(crtc, *original);
    }
    all = writeCrtc(crtc, table) && all;
  }
  return all ? 0 : displayFailure;
}

void X11Displays::restoreTransferTables() {
  std::lock_guard lock(mutex_);
  for (auto& [crtc, table] : originals_.tables()) {
    if (!writeCrtc(crtc, table)) log().error("den oprindelige gammatabel kunne ikke lægges tilbage på CRTC " + std::to_string(crtc));
  }
  originals_.clear();
}

DisplayObserver X11Displays::addReconfigurationObserver(std::function<void()> handler) {
  std::lock_guard lock(observers_->mutex);
  DisplayObserver token = observers_->next++;
  observers_->handlers.emplace(token, std::move(handler));
  return token;
}

void X11Displays::removeReconfigurationObserver(DisplayObserver observer) {
  std::lock_guard lock(observers_->mutex);
  observers_->handlers.erase(observer);
}

std::unique_ptr<Displays> Displays::makeReal(X11Connection& connection) { return std::make_unique<X11Displays>(connection); }

}  // namespace platform
