#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/sources/CalculatorSettings.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using testing::ModesLauncher;

// A launcher whose currency check is scripted: each check answers the next outcome and is
// counted; a check can be held until the test lets it go.
struct CurrencyLauncher {
  std::mutex mutex;
  std::vector<LauncherController::CurrencyCheck> outcomes;
  std::atomic<int> checks = 0;
  std::atomic<bool> hold = false;
  ModesLauncher l{ModesLauncher::Deferred{}};

  CurrencyLauncher() {
    Calculator::setEnabled(*l.defaults, true);
    l.begin([this](LauncherController::Environment& env) {
      env.currencyCheck = [this](platform::PlistDate) {
        while (hold) std::this_thread::sleep_for(1ms);
        std::lock_guard lock(mutex);
        ++checks;
        if (outcomes.empty()) return LauncherController::CurrencyCheck{std::nullopt, platform::Dates::distantPast};
        auto outcome = outcomes.front();
        if (outcomes.size() > 1) outcomes.erase(outcomes.begin());
        return outcome;
      };
    });
  }
  LauncherController& c() { return *l.controller; }
  // The check answers on the main queue from the pool: wait for it in real time.
  void settle() {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (c().isRefreshingCurrency() && std::chrono::steady_clock::now() < deadline) {
      l.ui.loop.runUntil([&] { return !c().isRefreshingCurrency(); }, 1s);
    }
    ASSERT_FALSE(c().isRefreshingCurrency());
  }
  double now() const { return l.ui.clock.now().secondsSinceReferenceDate; }
  void showAndClose() {
    c().showLauncher(false);
    settle();
    c().close(LauncherController::ClosingStyle::cancel);
  }
};

CurrencyRates rates(const char* date, double usd) { return *CurrencyRates::validated(date, {{"EUR", 1}, {"USD", usd}}); }

TEST(LauncherCurrencyTests, RatesRefreshAtMostOncePerDueCheckAndAFailureKeepsThem) {
  CurrencyLauncher t;
  t.settle();
  double start = t.now();
  {
    std::lock_guard lock(t.mutex);
    t.outcomes = {{rates("2024-01-15", 1.1), {start + 86400}}, {std::nullopt, {start + 86400 + 3600}}};
  }
  // The check due since start-up ran when the calculator settings were read, and answered none
  // (no outcome yet): the first show after that checks again only when due.
  int before = t.checks;
  t.showAndClose();
  EXPECT_EQ(t.c().currencyRates(), rates("2024-01-15", 1.1));
  EXPECT_EQ(t.checks, before + 1);
  t.showAndClose();
  EXPECT_EQ(t.checks, before + 1);  // not due yet

  // A day later a failing fetch keeps the rates and moves the next check an hour on.
  t.l.ui.clock.advance(std::chrono::seconds(86400));
  t.showAndClose();
  EXPECT_EQ(t.checks, before + 2);
  EXPECT_EQ(t.c().currencyRates(), rates("2024-01-15", 1.1));
  EXPECT_EQ(t.c().nextCurrencyCheck().secondsSinceReferenceDate, start + 86400 + 3600);
}

TEST(LauncherCurrencyTests, SwitchingConversionOffDropsTheRatesAndALateAnswer) {
  CurrencyLauncher t;
  {
    std::lock_guard lock(t.mutex);
    t.outcomes = {{rates("2024-01-15", 1.1), {t.now() + 86400}}};
  }
  t.settle();
  t.c().reloadCalculatorSettings();
  t.settle();
  ASSERT_TRUE(t.c().currencyRates());

  auto settings = CalculatorSettings::load(*t.l.defaults);
  settings.currency = false;
  settings.save(*t.l.defaults);
  t.c().reloadCalculatorSettings();
  EXPECT_EQ(t.c().currencyRates(), std::nullopt);
  EXPECT_EQ(t.c().nextCurrencyCheck(), platform::Dates::distantPast);

  // On again: the next check refreshes; an answer that lands after conversion went off is dropped.
  settings.currency = true;
  settings.save(*t.l.defaults);
  t.hold = true;
  t.c().reloadCalculatorSettings();
  EXPECT_TRUE(t.c().isRefreshingCurrency());
  settings.currency = false;
  settings.save(*t.l.defaults);
  t.c().reloadCalculatorSettings();
  t.hold = false;
  t.settle();
  EXPECT_EQ(t.c().currencyRates(), std::nullopt);
  EXPECT_EQ(t.c().nextCurrencyCheck(), platform::Dates::distantPast);
}

}  // namespace
}  // namespace kivo
