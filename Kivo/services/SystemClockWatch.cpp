/*
 * Reports changes of the system's time or time zone through one callback on the given run loop. A
 * timer that the kernel cancels when the clock is set covers the time, and an inotify watch on the
 * zone folder covers the zone. The two are independent: if one can't be set up, its descriptor
 * stays -1 and the other still works.
 */
#include "Kivo/services/SystemClockWatch.h"

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace kivo {

SystemClockWatch::SystemClockWatch(std::function<void()> onChange, Options options, platform::RunLoop& loop)
    : onChange_(std::move(onChange)), loop_(loop) {
  clock_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (clock_ >= 0 && !armClock()) {
    ::close(clock_);
    clock_ = -1;
  }
  if (clock_ >= 0) clockSource_ = loop_.watch(clock_, [this](unsigned) { clockReady(); });

  zone_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The folder is watched, not the file, so a zone file replaced by a new one is still noticed.
  if (zone_ >= 0 &&
      ::inotify_add_watch(zone_, options.zoneFolder.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR) < 0) {
    ::close(zone_);
    zone_ = -1;
  }
  if (zone_ >= 0) zoneSource_ = loop_.watch(zone_, [this](unsigned) { zoneReady(); });
}

SystemClockWatch::~SystemClockWatch() {
  // Both handlers hold `this`, so they leave the loop before their descriptors are closed.
  if (clockSource_ != 0) loop_.unwatch(clockSource_);
  if (zoneSource_ != 0) loop_.unwatch(zoneSource_);
  if (clock_ >= 0) ::close(clock_);
  if (zone_ >= 0) ::close(zone_);
}

// A timer due at the end of time, cancelled by the kernel whenever the clock is set.
bool SystemClockWatch::armClock() {
  itimerspec due{};
  due.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
  return ::timerfd_settime(clock_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) == 0;
}

void SystemClockWatch::clockReady() {
  std::uint64_t expirations = 0;
  ssize_t got = ::read(clock_, &expirations, sizeof expirations);
  // Taken before arming again, which could overwrite errno.
  bool set = got < 0 && errno == ECANCELED;
  // The cancelled timer stays readable until it is armed again.
  (void)armClock();
  if (set && onChange_) onChange_();
}

void SystemClockWatch::zoneReady() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  // Reads until nothing is left, so a burst of events gives a single callback.
  while (true) {
    ssize_t got = ::read(zone_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events about the folder itself carry no name.
      if (event->len > 0) {
        const char* name = event->name;
        if (std::strcmp(name, "localtime") == 0 || std::strcmp(name, "timezone") == 0) changed = true;
      }
      // An overflow means events were dropped, perhaps one for the zone, so it counts as a change.
      if ((event->mask & IN_Q_OVERFLOW) != 0) changed = true;
      // Records vary in length: "localtime" is padded to 16 bytes, which after the 16-byte header
      // makes a step of 32.
      at += sizeof(inotify_event) + event->len;
    }
  }
  if (changed && onChange_) onChange_();
}

}  // namespace kivo
