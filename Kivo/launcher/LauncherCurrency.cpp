// The launcher controller's currency-rate refresh: the rates the calculator converts with.
#include "Kivo/launcher/LauncherController.h"

#include <chrono>

#include "Kivo/app/CurrencyFetch.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

namespace {

// The reference date of property-list dates, 2001-01-01, in Unix seconds.
constexpr double referenceDateOffset = 978307200;

CurrencyFetch::Clock::time_point timePoint(platform::PlistDate date) {
  auto seconds = std::chrono::duration<double>(date.secondsSinceReferenceDate + referenceDateOffset);
  return CurrencyFetch::Clock::time_point(std::chrono::duration_cast<CurrencyFetch::Clock::duration>(seconds));
}

platform::PlistDate plistDate(CurrencyFetch::Clock::time_point point) {
  double seconds = std::chrono::duration<double>(point.time_since_epoch()).count();
  return {seconds - referenceDateOffset};
}

}  // namespace

void LauncherController::scheduleCurrencyCheck() {
  bool converts = calculatorSettings_ && calculatorSettings_->currency;
  if (!converts) {
    currencyRates_.reset();
    nextCurrencyCheck_ = platform::Dates::distantPast;
    return;
  }
  platform::PlistDate current = now();
  if (currencyRefresh_ || current.secondsSinceReferenceDate < nextCurrencyCheck_.secondsSinceReferenceDate) return;
  auto check = env_.currencyCheck;
  if (!check) {
    if (env_.isTestRun) return;
    auto cache = env_.dataFolder / CurrencyRates::fileName;
    check = [cache](platform::PlistDate at) {
      auto outcome = CurrencyFetch::outcome(cache, timePoint(at));
      return CurrencyCheck{outcome.rates, plistDate(outcome.nextCheck)};
    };
  }
  currencyRefresh_ = true;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, check, current, &loop, this] {
    CurrencyCheck outcome = check(current);
    answerOnMain(answers, loop, [alive, outcome, this] {
      if (alive.expired()) return;
      currencyRefresh_ = false;
      // Conversion switched off meanwhile: the answer is dropped.
      if (!calculatorSettings_ || !calculatorSettings_->currency) return;
      if (outcome.rates) currencyRates_ = outcome.rates;
      nextCurrencyCheck_ = outcome.nextCheck;
    });
  });
}

}  // namespace kivo
