#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/files/FolderBrowsing.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
namespace fs = std::filesystem;

// A launcher over a small home of real files, shown, with typed paths on.
struct Typing : ModesLauncher {
  Typing() {
    file("Documents/rapport.txt");
    file("Documents/budget.txt");
    file("noter.txt");
    controller->toggleLauncher();
  }
  bool listed(const std::string& folder) {
    return waitFor([&] {
      const auto& listing = controller->typedListing();
      return listing && listing->path == folder && !controller->typedPending();
    });
  }
};

TEST(LauncherTypedPathTests, ATypedFolderListsItsEntriesAndItsFilter) {
  Typing t;
  t.type("~/");
  // The list waits for the folder instead of showing the apps' rows for "~/".
  EXPECT_EQ(t.controller->typedPending(), t.home.string());
  ASSERT_TRUE(t.listed(t.home.string()));
  EXPECT_EQ(t.rowNames(), (std::vector<std::string>{"Documents", "noter.txt"}));
  EXPECT_EQ(t.logged("Stien fremme"), 1);

  // The text after the last "/" filters the same listing, with no second read.
  auto load = t.controller->typedLoad();
  t.type("~/not");
  EXPECT_EQ(t.rowNames(), std::vector<std::string>{"noter.txt"});
  EXPECT_EQ(t.controller->typedLoad(), load);

  // Another folder is read anew; one that is not there says so; an absolute path works too.
  t.type("~/Documents/");
  ASSERT_TRUE(t.listed(t.home.string() + "/Documents"));
  EXPECT_EQ(t.rowNames(), (std::vector<std::string>{"budget.txt", "rapport.txt"}));
  t.type("~/Dokumenter/");
  ASSERT_TRUE(t.listed(t.home.string() + "/Dokumenter"));
  EXPECT_EQ(t.rowNames(), std::vector<std::string>{std::string(FolderListing::unreadableNotice)});
  t.type((t.home / "Documents").string() + "/r");
  ASSERT_TRUE(t.listed((t.home / "Documents").string()));
  EXPECT_EQ(t.rowNames(), std::vector<std::string>{"rapport.txt"});

  // A query without a path drops the listing and shows the apps again.
  t.type("Safari");
  EXPECT_FALSE(t.controller->typedListing());
  EXPECT_EQ(t.rowNames().front(), "Safari");
}

TEST(LauncherTypedPathTests, AReadThatIsOvertakenOrSwitchedOffShowsNothing) {
  Typing t;
  // Typing on before the read answers: only the last folder's listing arrives.
  t.type("~/");
  t.type("Mail");
  EXPECT_FALSE(t.controller->typedPending());
  t.settle();
  EXPECT_FALSE(t.controller->typedListing());
  EXPECT_EQ(t.rowNames().front(), "Mail");

  // With typed paths off, "~/" is a plain query.
  FolderBrowsingSettings off;
  off.set(FolderBrowsingOption::typedPaths, false);
  off.save(*t.defaults);
  t.type("~/");
  EXPECT_FALSE(t.controller->typedPending());
  t.settle();
  EXPECT_FALSE(t.controller->typedListing());

  // Closing the panel drops a listing on its way.
  FolderBrowsingSettings{}.save(*t.defaults);
  t.type("~/");
  t.controller->close(LauncherController::ClosingStyle::cancel);
  t.ui.advance(1);
  t.settle();
  EXPECT_FALSE(t.controller->typedPending());
  EXPECT_FALSE(t.controller->typedListing());
}

TEST(LauncherTypedPathTests, TheCaretFollowsTheEditorsSelection) {
  Typing t;
  t.type("Safari");
  auto* editor = t.controller->field().currentEditor();
  ASSERT_NE(editor, nullptr);
  double atEnd = t.controller->content().caret().frame().minX();
  editor->setSelectedRange({0, 0});
  EXPECT_LT(t.controller->content().caret().frame().minX(), atEnd);
  EXPECT_TRUE(t.controller->content().caret().isBlinkPending()) << "solid after the move, blinking later";
  editor->setSelectedRange({0, 3});
  EXPECT_TRUE(t.controller->content().caret().isHidden()) << "a selected range draws no caret";
}

}  // namespace
}  // namespace kivo
