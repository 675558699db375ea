#include "platform/system/Thumbnailers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stop_token>
#include <thread>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether the process still runs: a killed one may stay a zombie a while, until whoever
// inherited it reaps it.
bool running(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A home and a system data folder with thumbnailers of their own, and fixture programs that
// are shell scripts.
class ThumbnailerFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root = *defaultFileManager().makeTemporaryDirectory("kivo-thumbnailers");
    variables = {{"HOME", (root / "home").string()},
                 {"XDG_DATA_HOME", (root / "home/.local/share").string()},
                 {"XDG_DATA_DIRS", (root / "usr/local/share").string() + ":" + (root / "usr/share").string()}};
    auto bitmap = BitmapContext::make(64, 32);
    bitmap->context().setFillColor(Color::rgb255(10, 160, 90));
    bitmap->context().fill(Path::rect({0, 0, 64, 32}));
    ASSERT_TRUE(bitmap->makeImage()->writePNG(root / "made.png"));
  }
  void TearDown() override { fs::remove_all(root); }

  Languages::Environment environment() const {
    return [vars = variables](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }
  fs::path script(const std::string& name, const std::string& body) const {
    fs::path path = root / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  void install(const fs::path& folder, const std::string& name, const std::string& text) const {
    fs::create_directories(folder);
    std::ofstream(folder / name) << text;
  }
  Thumbnailer thumbnailer(const fs::path& program, const std::string& arguments = "%i %o") const {
    return Thumbnailer{root / "fixture.thumbnailer", program.string() + " " + arguments, {"application/pdf"}};
  }

  fs::path root;
  std::map<std::string, std::string> variables;
};

// The user's folder comes first and a name found there hides the same name further on; a
// thumbnailer whose program is missing, or that is no thumbnailer entry, is not offered.
TEST_F(ThumbnailerFolders, ScanTakesTheFirstOfANameAndOnlyWhatCanRun) {
  fs::path program = script("draw", "exit 0\n");
  install(root / "home/.local/share/thumbnailers", "pdf.thumbnailer",
          "[Thumbnailer Entry]\nTryExec=" + program.string() + "\nExec=" + program.string() +
              " -s %s %u %o\nMimeType=application/pdf;application/x-made-up;\n");
  install(root / "usr/share/thumbnailers", "pdf.thumbnailer",
          "[Thumbnailer Entry]\nExec=/bin/true\nMimeType=application/pdf;video/mp4;\n");
  install(root / "usr/share/thumbnailers", "gone.thumbnailer",
          "[Thumbnailer Entry]\nTryExec=/nowhere/draw\nExec=/nowhere/draw %i %o\nMimeType=video/mp4;\n");
  install(root / "usr/local/share/thumbnailers", "video.thumbnailer",
          "[Thumbnailer Entry]\nExec=/bin/true %i %o\nMimeType=video/mp4;\n");
  install(root / "usr/local/share/thumbnailers", "broken.thumbnailer", "[Desktop Entry]\nExec=/bin/true\n");
  install(root / "usr/local/share/thumbnailers", "notes.txt", "[Thumbnailer Entry]\nExec=/bin/true\nMimeType=text/plain;\n");

  EXPECT_EQ(Thumbnailers::folders(environment()),
            (std::vector<fs::path>{root / "home/.local/share/thumbnailers", root / "usr/local/share/thumbnailers",
                                   root / "usr/share/thumbnailers"}));
  auto installed = Thumbnailers::scan(environment());
  ASSERT_EQ(installed.size(), 2u);
  EXPECT_EQ(installed[0].file, root / "home/.local/share/thumbnailers/pdf.thumbnailer");
  EXPECT_EQ(installed[0].mimeTypes, (std::vector<std::string>{"application/pdf", "application/x-made-up"}));
  EXPECT_EQ(installed[1].file, root / "usr/local/share/thumbnailers/video.thumbnailer");
  EXPECT_EQ(Thumbnailers::forType(installed, "video/mp4")->file, installed[1].file);
  EXPECT_EQ(Thumbnailers::forType(installed, "application/x-made-up")->file, installed[0].file);
  EXPECT_FALSE(Thumbnailers::forType(installed, "text/plain"));
  EXPECT_EQ(Thumbnailers::mimeTypeOf("/x/report.PDF", std::span<const std::uint8_t>()), "application/pdf");
  const std::string head = "%PDF-1.4\n";
  EXPECT_EQ(Thumbnailers::mimeTypeOf("/x/no-extension",
                                     std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size())),
            "application/pdf");
}

// Field codes are replaced inside the arguments Exec splits into, so whatever a file is called
// it reaches the program as one argument, and nothing in it is run.
TEST_F(ThumbnailerFolders, AFileNameReachesTheProgramAsOneArgument) {
  const fs::path odd = root / "it's a \"report\" $(touch pwned) `id`; %s.pdf";
  auto argv = Thumbnailers::arguments("'/opt/my tools/draw' -s %s --uri=%u %i %o 100%% %x", odd, "file:///u", "/out.png", 256);
  ASSERT_TRUE(argv);
  EXPECT_EQ(*argv, (std::vector<std::string>{"/opt/my tools/draw", "-s", "256", "--uri=file:///u", odd.string(),
                                             "/out.png", "100%", ""}));
  EXPECT_FALSE(Thumbnailers::arguments("draw 'unclosed", odd, "u", "/o", 1));

  { std::ofstream(odd) << "%PDF-1.4\n"; }
  fs::path program = script("draw", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + (root / "args").string() +
                                        "\ncp " + (root / "made.png").string() + " \"$2\"\n");
  auto png = Thumbnailers::run(thumbnailer(program), odd, "file:///u", 128);
  ASSERT_TRUE(png);
  EXPECT_EQ(Image::fromBytes(*png)->pixelWidth(), 64);
  std::string args = readText(root / "args");
  EXPECT_EQ(args.substr(0, args.find('\n')), odd.string());
  EXPECT_FALSE(fs::exists(root / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

// A program that fails, writes no PNG or outlives its time-out gives nothing; at the time-out
// the whole group is killed, whatever the program started, and its output folder is gone.
TEST_F(ThumbnailerFolders, FailuresAndTheTimeOutGiveNothing) {
  // Script lines that start a helper in a session of its own (out of the program's group) and
  // wait until it has written down its number.
  auto sessionOfItsOwn = [&](const std::string& name) {
    std::string file = (root / name).string();
    return "setsid sh -c 'echo $$ > " + file + ".new; mv " + file + ".new " + file +
           "; exec sleep 60' </dev/null >/dev/null 2>&1 &\nwhile [ ! -s " + file + " ]; do sleep 0.01; done\n";
  };
  const fs::path input = root / "report.pdf";
  { std::ofstream(input) << "%PDF-1.4\n"; }
  const std::pair<std::string, Thumbnailers::RunFailure> cases[] = {
      {"exit 3\n", Thumbnailers::RunFailure::failed},
      {"echo text > \"$2\"\n", Thumbnailers::RunFailure::noPicture},
      {"ln -s " + (root / "made.png").string() + " \"$2\"\n", Thumbnailers::RunFailure::noPicture},
      {"echo $$ > " + (root / "pid").string() + "\necho \"$2\" > " + (root / "output").string() +
           "\nsleep 60 &\necho $! > " + (root / "child").string() + "\n" + sessionOfItsOwn("session-child") + "wait\n",
       Thumbnailers::RunFailure::timedOut},
      // Done, but with a helper left running in a session of its own.
      {sessionOfItsOwn("helper") + "cp " + (root / "made.png").string() + " \"$2\"\nexit 3\n",
       Thumbnailers::RunFailure::failed},
  };
  for (const auto& [body, failure] : cases) {
    auto answer = Thumbnailers::run(thumbnailer(script("draw", body)), input, "file:///u", 128, 2s);
    ASSERT_FALSE(answer) << body;
    EXPECT_EQ(answer.error(), failure) << body;
  }
  EXPECT_EQ(Thumbnailers::run(thumbnailer(root / "missing"), input, "u", 128).error(), Thumbnailers::RunFailure::notStarted);
  pid_t started = std::stoi(readText(root / "pid"));
  pid_t child = std::stoi(readText(root / "child"));
  EXPECT_FALSE(running(started));
  EXPECT_FALSE(running(child)) << "what the thumbnailer started is killed with it";
  for (const char* name : {"session-child", "helper"}) {
    pid_t left = std::stoi(readText(root / name));
    EXPECT_FALSE(running(left)) << name << ", in a session of its own, ends with the thumbnailer";
    if (running(left)) ::kill(left, SIGKILL);
  }
  std::string output = readText(root / "output");
  fs::path outputFolder = fs::path(output.substr(0, output.find('\n'))).parent_path();
  EXPECT_NE(outputFolder, fs::path());
  EXPECT_FALSE(fs::exists(outputFolder)) << outputFolder;
}

// A stop asked for while the program runs kills it at once and gives nothing. The program says
// it has started through a pipe, so the stop comes while it surely runs.
TEST_F(ThumbnailerFolders, AStopKillsTheRunningProgram) {
  const fs::path input = root / "report.pdf";
  { std::ofstream(input) << "%PDF-1.4\n"; }
  const fs::path signal = root / "started";
  ASSERT_EQ(::mkfifo(signal.c_str(), 0600), 0);
  fs::path program = script("draw", "echo $$ > " + signal.string() + "\nexec sleep 60\n");
  std::stop_source stop;
  pid_t pid = 0;
  std::jthread asker([&] {
    std::ifstream started(signal);
    started >> pid;
    EXPECT_EQ(::kill(pid, 0), 0);
    stop.request_stop();
  });
  auto began = std::chrono::steady_clock::now();
  auto answer = Thumbnailers::run(thumbnailer(program), input, "file:///u", 128, 60s, stop.get_token());
  asker.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), Thumbnailers::RunFailure::cancelled);
  EXPECT_FALSE(running(pid)) << "the program is gone";
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << "the stop did not wait for the program";
  EXPECT_EQ(Thumbnailers::run(thumbnailer(program), input, "u", 128, 60s, stop.get_token()).error(),
            Thumbnailers::RunFailure::cancelled)
      << "a request stopped before it runs starts nothing";
}

}  // namespace
}  // namespace platform
