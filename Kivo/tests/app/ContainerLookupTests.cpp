#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Kivo/app/ContainerLookup.h"
#include "platform/foundation/Log.h"

namespace kivo {
namespace {

using Reason = ChildProcess::Ending::Reason;

TEST(ContainerLookupTests, WithoutTheContainersFolderTheMapIsEmptyAndNoChildStarts) {
  auto home = std::filesystem::temp_directory_path() / ("kivo-containers-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  auto log = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(log);
  int runs = 0;
  auto child = [&](std::optional<ChildProcess::Ending> ending) {
    return [&runs, ending](const std::vector<std::string>&) {
      ++runs;
      return ending;
    };
  };
  EXPECT_EQ(ContainerLookup::lookUp(home.string(), ContainerNames::none(), child(std::nullopt)), ContainerNames{});
  EXPECT_EQ(runs, 0);

  // Where the folder exists, the child is asked for the names it holds; a name with spaces and
  // non-ASCII letters comes back as the same key.
  std::filesystem::create_directories(home / "Library/Mobile Documents/com~apple~Numbers æøå");
  auto found = ContainerLookup::lookUp(
      home.string(), ContainerNames::none(),
      child(ChildProcess::Ending{R"({"com~apple~Numbers æøå":"Numbers"})", 12.34, Reason::exit, 0}));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(found.names.at("com~apple~Numbers æøå"), "Numbers");
  EXPECT_EQ(log->messages("containers").back(), "Containernes navne: 1 af 1 slået op på 12.3 ms");

  // A child that fails or prints something else adds no names.
  for (auto ending : {ChildProcess::Ending{"", 5000, Reason::uncaughtSignal, 15},
                      ChildProcess::Ending{"[1,2]", 3, Reason::exit, 0}, ChildProcess::Ending{"{}", 3, Reason::exit, 1}}) {
    auto names = ContainerLookup::lookUp(home.string(), ContainerNames::none(), child(ending)).names;
    auto resolved = names.find("com~apple~Numbers æøå");
    EXPECT_TRUE(resolved == names.end() || resolved->second != "Numbers");
  }
  EXPECT_TRUE(log->messages("containers").back().starts_with("Underprocessen svarede ikke efter"));
  platform::setLogSink(nullptr);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kivo
