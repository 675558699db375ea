#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "shared/SetupDoodle.h"

namespace kivo {

class SetupPressButton;
class SetupSpinner;

// The setup window's three pages and the rows of its access page.
namespace Setup {

enum class Page { shortcut = 0, login = 1, access = 2 };
inline constexpr Page allPages[] = {Page::shortcut, Page::login, Page::access};
inline constexpr int pageCount = 3;
std::string_view caseName(Page page);

enum class Access { accessibility = 0, screenRecording = 1, fullDiskAccess = 2, files = 3 };
inline constexpr Access allAccesses[] = {Access::accessibility, Access::screenRecording, Access::fullDiskAccess,
                                         Access::files};
// The rows the access page shows, in order. Linux has no Screen Recording or Full Disk Access to
// ask for (any X client may read the screen, and every file the user can read is readable), so
// only the accessibility bus and the folders are asked about.
inline constexpr Access shownAccesses[] = {Access::accessibility, Access::files};
std::string_view title(Access access);

struct PageText {
  std::string_view heading;
  std::string_view underlined;
  std::string_view body;
  SetupDoodle doodle;
  double doodleAngle;
};
const PageText& text(Page page);
// The page's body as the person reads it: the access page names the folders by the names the
// desktop gives them.
std::string body(Page page);

// The desktop's folders for Desktop, Documents and Downloads, by their own names (user-dirs.dirs).
std::array<std::string, 3> folderNames();

}  // namespace Setup

// The controls a page view places and frames but never changes: the setup window owns them.
struct SetupControls {
  std::shared_ptr<platform::View> recorder;
  std::shared_ptr<platform::View> loginSwitch;
  std::array<std::shared_ptr<platform::ImageView>, 3> badges;
  std::array<std::shared_ptr<SetupPressButton>, 3> buttons;
  std::array<std::shared_ptr<SetupSpinner>, 3> spinners;
  std::shared_ptr<SetupPressButton> allowAccessButton;
};

}  // namespace kivo
