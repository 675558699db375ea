/*
 * Checks how SystemPlatform makes, shares, replaces and ends its areas, using two small areas of
 * the test's own. On first use, get calls the area's makeSimulated or makeReal according to the
 * kind started, then keeps the result until stop. Destructors write to a shared list, which is how
 * the tests see what ended and in which order.
 */
#include "platform/system/SystemPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Shared by the tests in this process, so each clears it after starting and before making areas.
std::vector<std::string>& ended() {
  static std::vector<std::string> names;
  return names;
}

class FirstArea {
 public:
  // Virtual because areas are owned and deleted through this base type.
  virtual ~FirstArea() = default;
  virtual std::string kind() const = 0;
  static std::unique_ptr<FirstArea> makeSimulated();
  static std::unique_ptr<FirstArea> makeReal(X11Connection& connection);
};

class NamedFirstArea final : public FirstArea {
 public:
  explicit NamedFirstArea(std::string name) : name_(std::move(name)) {}
  ~NamedFirstArea() override { ended().push_back("first " + name_); }
  std::string kind() const override { return name_; }

 private:
  std::string name_;
};

// The name records which of the two makers ran, and kind reads it back.
std::unique_ptr<FirstArea> FirstArea::makeSimulated() { return std::make_unique<NamedFirstArea>("simulated"); }
std::unique_ptr<FirstArea> FirstArea::makeReal(X11Connection&) { return std::make_unique<NamedFirstArea>("real"); }

// An area whose making asks for another one, as the window list asks for the screens.
class SecondArea {
 public:
  virtual ~SecondArea() { ended().push_back("second"); }
  static std::unique_ptr<SecondArea> makeSimulated() {
    // Asks for the other area while this one is still being made, so the first is complete, and
    // older, before the second exists.
    SystemPlatform::get<FirstArea>();
    return std::make_unique<SecondArea>();
  }
  static std::unique_ptr<SecondArea> makeReal(X11Connection&) { return makeSimulated(); }
};

TEST(SystemPlatformTests, AreasAreMadeOnFirstUseByTheStartedKindAndEndNewestFirst) {
  SystemPlatform::startSimulated();
  ended().clear();
  EXPECT_EQ(SystemPlatform::kind(), SystemPlatform::Kind::simulated);
  EXPECT_EQ(SystemPlatform::get<FirstArea>().kind(), "simulated");
  // Equal addresses show that the area is made once and then reused.
  EXPECT_EQ(&SystemPlatform::get<FirstArea>(), &SystemPlatform::get<FirstArea>());
  SystemPlatform::get<SecondArea>();
  SystemPlatform::stop();
  // Newest first: an area ends before the ones it may have asked for while being made.
  EXPECT_EQ(ended(), (std::vector<std::string>{"second", "first simulated"}));

  // The real kind only records the connection; nothing is asked of it until an area is made.
  X11Connection* connection = reinterpret_cast<X11Connection*>(&ended());
  SystemPlatform::startReal(*connection);
  EXPECT_EQ(SystemPlatform::kind(), SystemPlatform::Kind::real);
  EXPECT_EQ(SystemPlatform::get<FirstArea>().kind(), "real");
  SystemPlatform::stop();
  EXPECT_EQ(SystemPlatform::kind(), SystemPlatform::Kind::simulated);
}

TEST(SystemPlatformTests, AnInstalledAreaReplacesTheDefaultAndEndsTheOneBefore) {
  SystemPlatform::startSimulated();
  ended().clear();
  SystemPlatform::get<FirstArea>();
  // The area made by default ends during this call, not at stop, so references to it must not be
  // used afterwards. The returned reference is to the installed one.
  auto& installed = SystemPlatform::install<FirstArea>(std::make_unique<NamedFirstArea>("test"));
  EXPECT_EQ(ended(), (std::vector<std::string>{"first simulated"}));
  EXPECT_EQ(&SystemPlatform::get<FirstArea>(), &installed);
  EXPECT_EQ(SystemPlatform::get<FirstArea>().kind(), "test");
  SystemPlatform::stop();
  // The replaced area is not ended a second time: stop adds the installed one alone.
  EXPECT_EQ(ended(), (std::vector<std::string>{"first simulated", "first test"}));
}

}  // namespace
}  // namespace platform
