/*
 * Checks two providers of named preference domains, one that keeps each name in a plist file and a
 * simulated one that can be told to refuse a name. In both, opening a name again gives the same
 * domain.
 */
#include "platform/system/PreferenceSuites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/SimulatedPreferenceSuites.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(PreferenceSuitesTests, AFileSuiteIsOneDomainPerNameKeptWhereOtherProgramsReadIt) {
  // The process id keeps test runs going on at the same time in separate folders.
  fs::path folder = fs::temp_directory_path() / ("kivo-suites-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    auto suites = PreferenceSuites::makeFiles(folder);
    auto first = suites->open("com.apple.screencapture");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(suites->open("com.apple.screencapture"), first) << "two openings must not write over each other";
    first->set("show-thumbnail", PlistValue(false));
    EXPECT_TRUE(fs::exists(folder / "com.apple.screencapture.plist"));
    // The name becomes part of a file name, so an empty one, one with a slash or one starting with
    // a dot gives null.
    for (const char* name : {"", "../escape", "a/b", ".hidden"}) EXPECT_EQ(suites->open(name), nullptr) << name;
  }
  // New suites over the same folder have to find the value in the file written above.
  auto again = PreferenceSuites::makeFiles(folder)->open("com.apple.screencapture");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->boolean("show-thumbnail"), false);
  fs::remove_all(folder);
}

TEST(PreferenceSuitesTests, TheSimulationKeepsSuitesAndRefusesWhatItIsTold) {
  SimulatedPreferenceSuites suites;
  auto domain = suites.open("com.apple.screencapture");
  ASSERT_NE(domain, nullptr);
  domain->set("location", PlistValue(std::string("~/Pictures")));
  EXPECT_EQ(suites.open("com.apple.screencapture")->string("location"), "~/Pictures");
  suites.refuse("com.apple.screencapture");
  EXPECT_EQ(suites.open("com.apple.screencapture"), nullptr);
  suites.allow("com.apple.screencapture");
  // Refusing a name does not discard its domain: once allowed, the same one is returned.
  EXPECT_EQ(suites.open("com.apple.screencapture"), domain);
}

}  // namespace
}  // namespace platform
