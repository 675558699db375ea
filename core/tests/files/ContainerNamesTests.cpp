/*
 * Checks the map from container folder names under ~/Library/Mobile Documents to display names:
 * how it rewrites paths, how it is built from a folder listing, and how refresh reads that listing
 * from disk. Names are resolved through a callback, which lets the tests supply the answers and
 * record which folders were asked about.
 */
#include "core/files/ContainerNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/FileManager.h"

namespace {

using kivo::ContainerNames;

TEST(ContainerNames, RewritesPathsInsideKnownContainers) {
  ContainerNames map;
  map.names = {{"com~apple~CloudDocs", "iCloud Drive"}, {"com~apple~Pages", "Pages"}};
  const std::string base = "~/Library/Mobile Documents/";
  // Pages loses its Documents folder in the shown path, while iCloud Drive keeps a folder of that
  // name. Unknown containers and paths that do not begin with "~" stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {base + "com~apple~CloudDocs/Work/a.txt", "iCloud Drive/Work/a.txt"},
      {base + "com~apple~CloudDocs", "iCloud Drive"},
      {base + "com~apple~CloudDocs/Documents/x", "iCloud Drive/Documents/x"},
      {base + "com~apple~Pages/Documents/Letter.pages", "Pages/Letter.pages"},
      {base + "com~apple~Pages/Documents", "Pages"},
      {base + "com~apple~Pages/Data/x", "Pages/Data/x"},
      {base + "com~other/x", base + "com~other/x"},
      {"~/Documents/x", "~/Documents/x"},
      {"/home/u/Library/Mobile Documents/com~apple~Pages/x", "/home/u/Library/Mobile Documents/com~apple~Pages/x"},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(map.displayPath(path), shown) << path;
}

TEST(ContainerNames, BuildsFromTheListingAskingOnlyForUnknownFolders) {
  std::vector<std::vector<std::string>> asked;
  auto resolve = [&](const std::vector<std::string>& folders) {
    asked.push_back(folders);
    // The answer also holds "a", which was not asked for; the name already known wins. The empty
    // name for "c" is left out, and "gone" disappears because the listing lacks it.
    return std::map<std::string, std::string>{{"b", "Bee"}, {"c", ""}, {"a", "Fresh"}};
  };
  ContainerNames built({".DS_Store", "a", "b", "c"}, resolve, {{"a", "Known"}, {"gone", "Gone"}});
  EXPECT_EQ(built.names, (std::map<std::string, std::string>{{"a", "Known"}, {"b", "Bee"}}));
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"b", "c"}}));
  asked.clear();
  ContainerNames again({"a", "b"}, resolve, built.names);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(again, built);
}

TEST(ContainerNames, RefreshReadsTheContainersFolderOrAnswersNone) {
  auto home = platform::defaultFileManager().makeTemporaryDirectory("containers");
  ASSERT_TRUE(home);
  auto resolve = [](const std::vector<std::string>&) { return std::map<std::string, std::string>{{"x", "X"}}; };
  // The new home has no containers folder yet, so the result is none although the resolver would
  // supply a name.
  EXPECT_EQ(ContainerNames::refresh(home->string(), resolve, ContainerNames::none()), ContainerNames::none());
  std::filesystem::create_directories(home->string() + "/Library/Mobile Documents/x");
  EXPECT_EQ(ContainerNames::refresh(home->string(), resolve, ContainerNames::none()).names.at("x"), "X");
  (void)platform::defaultFileManager().removeItem(*home);
}

}  // namespace
