/*
 * Builds a tiny app bundle in a temporary directory and checks that what an opened bundle reports
 * comes from its Info.plist and its .lproj folders. The order of steps matters: the first bundle
 * is opened while the plist is good, the plist is then spoilt for a second opening, and the first
 * object later serves as the main bundle.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(Bundle, OpensInfoAndLocalizationsOfATinyBundle) {
  platform::SystemFileManager files;
  fs::path root = files.makeTemporaryDirectory("kivo-bundle-test").value();
  fs::path app = root / "Kivo.app";
  ASSERT_TRUE(files.createDirectory(app / "Contents" / "Resources" / "da.lproj"));
  ASSERT_TRUE(files.createDirectory(app / "Contents" / "Resources" / "en.lproj"));
  ASSERT_TRUE(files.createDirectory(app / "Contents" / "Resources" / "Base.lproj"));
  platform::PlistDictionary info{{"CFBundleIdentifier", "dk.brenvald.kivo"},
                                 {"CFBundleExecutable", "Kivo"},
                                 {"CFBundleDevelopmentRegion", "en"}};
  auto bytes = platform::PropertyList::encode(platform::PlistValue(info), platform::PropertyList::Format::xml);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(files.writeAtomically(app / "Contents" / "Info.plist", *bytes));
  ASSERT_TRUE(files.writeAtomically(app / "Contents" / "Resources" / "da.lproj" / "Localizable.strings",
                                    std::string_view("\"a\" = \"b\";")));

  auto bundle = platform::Bundle::open(app);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->identifier(), "dk.brenvald.kivo");
  EXPECT_EQ(bundle->executablePath(), app / "Contents" / "MacOS" / "Kivo");
  EXPECT_EQ(bundle->helpersPath(), app / "Contents" / "Helpers");
  EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"Base", "da", "en"}));
  // There is no da-DK folder, so the match falls back from the region to the plain language.
  EXPECT_EQ(bundle->preferredLocalization({"da-DK"}), "da");
  EXPECT_EQ(bundle->preferredLocalization({"fi"}), "en");
  // From the Resources folder this path names Contents/Info.plist, which does exist, so the
  // refusal comes from leaving the folder and not from a missing file.
  EXPECT_FALSE(bundle->resource("../Info.plist"));

  // A bundle whose information does not decode still opens, without information.
  ASSERT_TRUE(files.writeAtomically(app / "Contents" / "Info.plist", std::string_view("not a plist <")));
  auto broken = platform::Bundle::open(app);
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->identifier(), std::nullopt);
  EXPECT_FALSE(platform::Bundle::open(root / "Missing.app"));

  platform::Bundle::setMain(bundle);
  EXPECT_EQ(platform::Bundle::main().identifier(), "dk.brenvald.kivo");
  // The main bundle is shared by the whole process, so the override is cleared before other tests
  // run.
  platform::Bundle::setMain(std::nullopt);
  EXPECT_EQ(platform::Bundle::main().identifier(), std::nullopt);  // the test binary is in no bundle
  (void)files.removeItem(root);
}
