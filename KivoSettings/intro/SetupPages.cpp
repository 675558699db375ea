#include "KivoSettings/intro/SetupPages.h"

#include "platform/foundation/UserFolders.h"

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
       "search {folders}. You can turn them on later under Features.",
       SetupDoodle::smiley, -6},
  };
  return pages[static_cast<int>(page)];
}

std::array<std::string, 3> folderNames() {
  auto folders = platform::Folders::fileFolders();
  return {folders[0].filename().string(), folders[1].filename().string(), folders[2].filename().string()};
}

std::string body(Page page) {
  std::string body(text(page).body);
  constexpr std::string_view mark = "{folders}";
  if (auto at = body.find(mark); at != std::string::npos) {
    auto names = folderNames();
    body.replace(at, mark.size(), names[0] + ", " + names[1] + " and " + names[2]);
  }
  return body;
}

}  // namespace kivo::Setup
