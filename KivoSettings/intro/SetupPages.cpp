#include "KivoSettings/intro/SetupPages.h"

namespace kivo::Setup {

std::string_view caseName(Page page) {
  switch (page) {
    case Page::shortcut: return "shortcut";
    case Page::login: return "login";
    case Page::access: return "access";
  }
  return "shortcut";
}

std::string_view title(Access access) {
  switch (access) {
    case Access::accessibility: return "Accessibility";
    case Access::screenRecording: return "Screen Recording";
    case Access::fullDiskAccess: return "Full Disk Access";
    case Access::files: return "Files";
  }
  return "Files";
}

const PageText& text(Page page) {
  static const PageText pages[] = {
      {"Pick your shortcut", "shortcut", "Press it anywhere to open Kivo.", SetupDoodle::star, 9},
      {"Open at login", "login", "Kivo starts with your computer, so the shortcut always works.", SetupDoodle::rocket, -8},
      {"Allow access", "access",
       "Accessibility lets Kivo search the menus of other apps and read the text you select. Files lets Kivo "
       "search Desktop, Documents and Downloads. You can turn them on later under Features.",
       SetupDoodle::smiley, -6},
  };
  return pages[static_cast<int>(page)];
}

}  // namespace kivo::Setup
