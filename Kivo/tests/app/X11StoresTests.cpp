#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::KivoOnX11;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A Kivo killed in the middle of saving leaves the temporary of that save beside the file; 300
// kills left 69 of them, 10.9 MB, that no later start took away. A start now clears the stale
// temporaries of each store it opens, and nothing else in the folder. (The image folder is the
// clip store's alone: its retention pass keeps only the images of stored clips.)
TEST(X11Stores, StaleTemporariesBesideKivosStoresAreGoneAfterAStart) {
  KivoOnX11 kivo;
  std::string failed = kivo.prepare("kivo-x11-stores");
  ASSERT_TRUE(failed.empty()) << failed;
  kivo.storeSettings("<key>clipboardHistoryEnabled</key><true/>");
  const fs::path data = kivo.home / ".local/share/dk.brenvald.kivo";
  const fs::path images = data / "clipboard-images";

  // A first run makes the history's key and database, then ends.
  pid_t first = KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), kivo.session.address());
  ASSERT_GT(first, 0);
  bool made = KivoOnX11::waitFor([&] { return fs::exists(data / "clipboard.sqlite") && kivo.log().find("Katalog klart") != std::string::npos; }, 30s);
  ::kill(first, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(made) << kivo.log();

  // What killed saves left, an hour old, and what is not theirs to take.
  const std::string digest(64, 'c');
  const std::vector<fs::path> stale = {
      data / ".launches.json.0123456789abcdef.tmp", data / ".abbreviations.json.89abcdef01234567.tmp",
      data / ".ranking.json.fedcba9876543210.tmp", data / ".usage.json.00112233445566ff.tmp",
      images / ("." + digest + ".0123456789abcdef.tmp")};
  const std::vector<fs::path> kept = {
      data / "launches.json.corrupt",                       // a file moved aside for the user
      data / "notes.tmp",                                    // not a temporary of ours
      data / ".launches.json.0123456789ABCDEF.tmp",          // not a name our writes make
      data / ".editors.json.0123456789abcdef.tmp"};          // its store opens with the action panel
  fs::create_directories(images);
  std::ofstream(data / "launches.json") << "{\"records\":{}}";
  for (const auto& path : stale) std::ofstream(path) << std::string(150000, 'x');
  for (const auto& path : kept) std::ofstream(path) << "kept";
  auto hourAgo = fs::file_time_type::clock::now() - 1h;
  for (const auto& path : stale) fs::last_write_time(path, hourAgo);
  for (const auto& path : kept) fs::last_write_time(path, hourAgo);

  failed = kivo.start();
  ASSERT_TRUE(failed.empty()) << failed;
  // The stores open off the main thread, the clip store when the history's settings apply.
  bool cleared = KivoOnX11::waitFor(
      [&] { return std::none_of(stale.begin(), stale.end(), [](const fs::path& path) { return fs::exists(path); }); }, 20s);
  std::vector<std::string> left = namesIn(data);
  EXPECT_TRUE(cleared) << "left: " << ::testing::PrintToString(left) << "\n" << kivo.log();
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(KivoOnX11::read(data / "launches.json"), "{\"records\":{}}");
  EXPECT_TRUE(fs::exists(data / "clipboard.sqlite"));
}

}  // namespace
}  // namespace kivo
