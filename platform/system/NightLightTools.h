#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Languages.h"

namespace platform {

// The other programs of this desktop that tint the screens through the gamma ramps, as f.lux
// does on the Mac: a night light that writes the ramps while one of them does would fight it,
// each undoing the other's colours.
namespace NightLightTools {

// Programs that tint the screens while they run (their process names; the indicators run the
// tool under them, and are named too so that a tool being restarted still counts).
inline constexpr std::array<std::string_view, 5> programs = {"redshift", "redshift-gtk", "gammastep",
                                                             "gammastep-indicator", "xflux"};

// The desktops' own night lights: the setting that switches one on, and the process that
// applies it (the setting alone says nothing on a desktop that is not running).
inline constexpr std::string_view gnomeSchema = "org.gnome.settings-daemon.plugins.color";
inline constexpr std::string_view gnomeKey = "night-light-enabled";
inline constexpr std::string_view gnomeProcess = "gsd-color";
inline constexpr std::string_view kdeFile = "kwinrc";  // in the configuration folder, group [NightColor]
inline constexpr std::string_view kdeProcess = "kwin_x11";

// Where the facts are read; the standard ones by default, a test's own otherwise.
struct Sources {
  std::filesystem::path processes = "/proc";
  uid_t user = ::getuid();
  Languages::Environment environment = Languages::processEnvironment();
  // GNOME's setting; none: read through GSettings when its schema is installed.
  std::function<std::optional<bool>()> gnomeNightLight;
};

// What tints besides us, and the process that does it: while that process runs, the tint is
// its; when it ends, a look at the processes says whether another one took over.
struct Seen {
  std::string name;  // a program of `programs`, or the desktop ("GNOME", "KDE")
  pid_t process = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// One look at every process of this user: a tool of `programs`, else a desktop's own night
// light; the tools first, as `active` answers.
std::optional<Seen> look(const Sources& sources = {});
// The same among these processes only (ones just started): reads no other process.
std::optional<Seen> lookAmong(std::span<const pid_t> processes, const Sources& sources = {});
// The numbers of the running processes, in ascending order: a listing of the process folder
// only, no process's own files read.
std::vector<pid_t> processIds(const Sources& sources = {});

// Whether one of `programs` runs as this user.
std::optional<std::string> runningProgram(const Sources& sources = {});
// Whether a desktop's own night light is on and its desktop running: the name of the desktop
// ("GNOME", "KDE"), or none.
std::optional<std::string> desktopNightLight(const Sources& sources = {});
// Either of the two: what tints the screens besides us, or none.
std::optional<std::string> active(const Sources& sources = {});

}  // namespace NightLightTools
}  // namespace platform
