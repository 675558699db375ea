// The launcher controller's currency-rate refresh: the rates the calculator converts with.
#include "Kivo/launcher/LauncherController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

// Keeps at most one rate request running; the blocking check happens on a global queue and its
// answer returns through answerOnMain.
void LauncherController::scheduleCurrencyCheck() {
  bool converts = calculatorSettings_ && calculatorSettings_->currency;
  if (!converts) {
    currencyRates_.reset();
    currencyRatesFailed_ = false;
    // With the due time in the distant past, switching conversion on again makes a check due at
    // once.
    nextCurrencyCheck_ = platform::Dates::distantPast;
    return;
  }
  platform::PlistDate current = now();
  if (currencyRefresh_ || current.secondsSinceReferenceDate < nextCurrencyCheck_.secondsSinceReferenceDate) return;
  auto check = env_.currencyCheck;
  if (!check) return;
  currencyRefresh_ = true;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, check, current, &loop, this] {
    CurrencyCheck outcome = check(current);
    answerOnMain(answers, loop, [alive, outcome, this] {
      // Tested before any member is touched, since this may already be destroyed.
      if (alive.expired()) return;
      currencyRefresh_ = false;
      // Conversion switched off meanwhile: the answer is dropped.
      if (!calculatorSettings_ || !calculatorSettings_->currency) return;
      // A failed check keeps the earlier rates and only raises the flag; nextCheck applies either
      // way.
      if (outcome.rates) currencyRates_ = outcome.rates;
      currencyRatesFailed_ = !outcome.rates;
      nextCurrencyCheck_ = outcome.nextCheck;
    });
  });
}

}  // namespace kivo
