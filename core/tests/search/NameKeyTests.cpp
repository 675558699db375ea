#include "core/search/NameKey.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TextServices.h"

namespace {

using kivo::NameKey;

// Keys of one catalog are made by whichever thread first orders its names: threads racing to make
// the same keys all read one key per name, in the comparison's order, and leave nothing behind.
TEST(NameKey, ThreadsMakingTheSameKeysAgree) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("Program " + std::to_string(199 - i) + (i % 3 ? " Writer" : " writer"));
  std::vector<NameKey> keys(names.size());
  std::vector<std::thread> threads;
  std::vector<int> disagreements(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto order = NameKey::compare(names[i], keys[i], names[i + 1], keys[i + 1]);
        if (order != platform::TextServices::localizedStandardCompare(names[i], names[i + 1])) ++disagreements[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(disagreements, std::vector<int>(4, 0));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto made = keys[i].bytes(names[i]);
    EXPECT_EQ(made.data(), keys[i].bytes(names[i]).data());  // made once
  }
}

// Copies made after the key share it; copies and moves before it make their own when asked.
TEST(NameKey, CopiesShareAKeyOnceMade) {
  NameKey unmade;
  NameKey early = unmade;
  EXPECT_FALSE(early.made());
  NameKey key;
  const auto bytes = key.bytes("Safari");
  NameKey copy = key;
  NameKey assigned;
  assigned = copy;
  NameKey moved = std::move(copy);
  EXPECT_EQ(assigned.bytes("Safari").data(), bytes.data());
  EXPECT_EQ(moved.bytes("Safari").data(), bytes.data());
  assigned = NameKey();
  EXPECT_FALSE(assigned.made());
  EXPECT_EQ(NameKey::compare("Safari", key, "safari", early), std::weak_ordering::equivalent);
  EXPECT_EQ(NameKey::compare("Program 2", NameKey(), "Program 10", NameKey()), std::weak_ordering::less);
}

}  // namespace
