/*
 * Opens shared libraries by name, binds their symbols to typed function pointers and checks what
 * gets logged on failure. A fixture built anew for each test installs its own in-memory sink and
 * removes it afterwards, so the entries counted belong to that test. The zlib cases need libz.so.1
 * on the machine.
 */
#include "platform/foundation/SharedLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Log.h"

namespace {

using platform::SharedLibrary;

// Gives a pointer a non-null start, so that a failed bind can be seen to clear it.
void notLookedUp() {}

class SharedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setLogSink(sink); }
  void TearDown() override { platform::setLogSink(nullptr); }
  std::shared_ptr<platform::MemoryLogSink> sink = std::make_shared<platform::MemoryLogSink>();
};

TEST_F(SharedLibraryTest, OpensOnceForEveryThreadAndCallsThroughTypedFunctions) {
  std::vector<const SharedLibrary*> seen(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it; each thread writes its
  // own element, so no lock is needed.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = SharedLibrary::open("libz.so.1"); });
  for (auto& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (auto* library : seen) EXPECT_EQ(library, seen[0]);
  EXPECT_EQ(SharedLibrary::open("libz.so.1"), seen[0]);
  EXPECT_EQ(seen[0]->soname(), "libz.so.1");

  unsigned long (*crc)(unsigned long, const unsigned char*, unsigned) = nullptr;
  const char* (*version)() = nullptr;
  ASSERT_TRUE(seen[0]->bind(crc, "crc32", version, "zlibVersion"));
  EXPECT_EQ(crc(0, reinterpret_cast<const unsigned char*>("abc"), 3), 0x352441c2ul);
  EXPECT_NE(version(), nullptr);
  EXPECT_TRUE(sink->entries().empty());
}

TEST_F(SharedLibraryTest, AMissingSymbolFailsTheBindAndIsLoggedByName) {
  const SharedLibrary* library = SharedLibrary::open("libz.so.1");
  ASSERT_NE(library, nullptr);
  unsigned long (*crc)(unsigned long, const unsigned char*, unsigned) = nullptr;
  void (*absent)() = &notLookedUp;
  // The absent symbol comes first, which shows that bind goes on to the later pairs after a
  // failure.
  EXPECT_FALSE(library->bind(absent, "kivo_no_such_function", crc, "crc32"));
  EXPECT_EQ(absent, nullptr);
  EXPECT_NE(crc, nullptr);  // the ones that exist are still bound
  auto messages = sink->messages("libraries");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Biblioteket libz.so.1 mangler kivo_no_such_function");
}

TEST_F(SharedLibraryTest, AMissingLibraryAnswersNoneAndIsLoggedOnce) {
  EXPECT_EQ(SharedLibrary::open("libkivo-not-installed.so.7"), nullptr);
  // The second attempt fails the same way but adds no log entry.
  EXPECT_EQ(SharedLibrary::open("libkivo-not-installed.so.7"), nullptr);
  auto entries = sink->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, platform::LogLevel::error);
  EXPECT_TRUE(entries[0].message.starts_with("Biblioteket libkivo-not-installed.so.7 kunne ikke indlæses: "))
      << entries[0].message;
}

}  // namespace
