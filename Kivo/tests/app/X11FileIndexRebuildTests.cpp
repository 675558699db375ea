#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Kivo/tests/support/KivoOnX11.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::KivoOnX11;

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Another program truncates the running Kivo's index file in place. Kivo neither crashes nor
// goes on with a file search that finds nothing: the next search notices the index no longer
// reads, the log says so, the index is built again, and the person's file is found and opened.
TEST(X11FileIndexRebuildTests, AnIndexTruncatedUnderTheRunningKivoIsBuiltAgainAndFindsFilesOnceMore) {
  KivoOnX11 kivo;
  std::string failed = kivo.prepare("kivo-index-rebuild");
  ASSERT_TRUE(failed.empty()) << failed;
  kivo.storeSettings("");
  fs::create_directories(kivo.home / "Documents");
  const fs::path report = kivo.home / "Documents/kvartalsrapport.kivorapport";
  std::ofstream(report) << "tal\n";
  // The file's type, opened by default with an entry that writes the path it was given.
  const fs::path opened = kivo.home / "opened";
  std::ofstream(kivo.home / ".local/share/applications/opener.desktop")
      << "[Desktop Entry]\nType=Application\nName=Rapportlæser\nNoDisplay=true\nMimeType=application/x-kivo-rapport;\n"
         "Exec=sh -c 'echo \"$1\" > " << opened.string() << "' sh %f\n";
  std::ofstream(kivo.home / ".config/mimeapps.list") << "[Default Applications]\napplication/x-kivo-rapport=opener.desktop\n";
  fs::create_directories(kivo.home / ".local/share/mime/packages");
  std::ofstream(kivo.home / ".local/share/mime/packages/kivo-rapport.xml")
      << "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
         "<mime-type type=\"application/x-kivo-rapport\"><comment>Rapport</comment>"
         "<glob pattern=\"*.kivorapport\"/></mime-type></mime-info>\n";
  ASSERT_EQ(std::system(("update-mime-database " + (kivo.home / ".local/share/mime").string() + " >/dev/null 2>&1").c_str()), 0);
  failed = kivo.start();
  ASSERT_TRUE(failed.empty()) << failed;
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return count(kivo.log(), "Filindeks bygget") >= 1; }, 30s)) << kivo.log();

  const fs::path index = kivo.home / ".local/share/dk.brenvald.kivo/fileindex.kvfi";
  ASSERT_TRUE(fs::exists(index));
  fs::resize_file(index, 100);

  ASSERT_TRUE(kivo.showPanel()) << kivo.log();
  ASSERT_TRUE(kivo.type("kvartalsrap"));
  ASSERT_TRUE(KivoOnX11::waitFor([&] { return count(kivo.log(), "Filindeks bygget") >= 2; }, 30s)) << kivo.log();
  const std::string log = kivo.log();
  EXPECT_EQ(count(log, "kan ikke længere læses: filen er blevet kortere"), 1) << log;
  EXPECT_NE(log.find("(indeksfilen kan ikke længere læses)"), std::string::npos) << log;
  // The next keystroke searches the new index.
  ASSERT_TRUE(kivo.type("p"));
  std::this_thread::sleep_for(500ms);
  kivo.screenshot("x11-index-rebuilt-found");
  ASSERT_TRUE(kivo.key("Return"));
  ASSERT_TRUE(KivoOnX11::waitFor(
      [&] {
        std::error_code error;
        return fs::exists(opened) && fs::file_size(opened, error) > 0;
      },
      10s))
      << "the file was not found or not opened:\n" << kivo.log();
  std::string path;
  std::getline(std::ifstream(opened), path);
  EXPECT_EQ(path, report.string());
}

}  // namespace
}  // namespace kivo
