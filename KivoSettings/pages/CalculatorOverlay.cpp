/*
 * Shows five calculator options as pop-up buttons, with a note under each title that explains the
 * current choice. Free functions translate between a CalculatorSettings value and pop-up indexes,
 * so titles, itemIndex and withItem must agree on the order of items. Incoming settings go through
 * apply, which fills the pop-ups; a user's choice goes through changed, which updates settings_,
 * refreshes the notes and calls onChange with the complete settings. Restoring defaults takes the
 * apply path and then notifies as well.
 */
#include "KivoSettings/pages/CalculatorOverlay.h"

#include <algorithm>
#include <array>

#include "KivoSettings/controls/ListViews.h"
#include "core/sources/Calculator.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

using Choice = CalculatorOverlay::Choice;
// Sets the order of the rows on the page; a choice missing here would get no pop-up and no note.
constexpr std::array<Choice, 5> allChoices{Choice::largeNumbers, Choice::separator, Choice::decimals, Choice::percent,
                                           Choice::currency};

const char* title(Choice choice) {
  switch (choice) {
    case Choice::largeNumbers: return "Large numbers";
    case Choice::separator: return "Decimal separator";
    case Choice::decimals: return "Decimal places";
    case Choice::percent: return "Percent";
    case Choice::currency: return "Currency";
  }
  return "";
}

// For large numbers, separator and percent the position of a title is cast to and from the enum
// value, so these lists must follow the order of the enumerators.
std::vector<std::string> items(Choice choice) {
  switch (choice) {
    case Choice::largeNumbers: return {"All digits", "Scientific"};
    case Choice::separator: return {"As typed", "Comma", "Period"};
    case Choice::decimals: {
      std::vector<std::string> titles{"Automatic"};
      for (int n = CalculatorSettings::minimumDecimals; n <= CalculatorSettings::maximumDecimals; ++n) {
        titles.push_back(std::to_string(n));
      }
      return titles;
    }
    case Choice::percent: return {"Divide by 100", "Of the left side"};
    case Choice::currency: return {"Daily ECB rates", "Off"};
  }
  return {};
}

// Finds the item that stands for the current setting; withItem is its inverse. For decimals, index
// 0 is "Automatic" and n places sit at n + 1, so 3 places are item 4. This matches the list from
// items as long as minimumDecimals is 0.
int itemIndex(Choice choice, const CalculatorSettings& settings) {
  switch (choice) {
    case Choice::largeNumbers: return static_cast<int>(settings.largeNumbers);
    case Choice::separator: return static_cast<int>(settings.separator);
    case Choice::decimals: return settings.decimals ? *settings.decimals + 1 : 0;
    case Choice::percent: return static_cast<int>(settings.percent);
    // The enabled state is listed first, so true maps to 0 and false to 1.
    case Choice::currency: return settings.currency ? 0 : 1;
  }
  return 0;
}

// Takes the settings by value and returns the changed copy, which lets changed compare it with
// settings_ before storing it.
CalculatorSettings withItem(CalculatorSettings settings, Choice choice, int index) {
  switch (choice) {
    case Choice::largeNumbers: settings.largeNumbers = static_cast<CalculatorSettings::LargeNumbers>(index); break;
    case Choice::separator: settings.separator = static_cast<CalculatorSettings::Separator>(index); break;
    case Choice::decimals:
      // Undoes the shift in itemIndex: item 0 clears the value, and item 4 stores 3 places.
      settings.decimals = index == 0 ? std::nullopt : std::optional<int>(index - 1);
      break;
    case Choice::percent: settings.percent = static_cast<CalculatorSettings::Percent>(index); break;
    case Choice::currency: settings.currency = index == 0; break;
  }
  return settings;
}

// Runs the example through the calculator itself with the given settings, so the note shows what
// the user would get. An example without a result reads "gives nothing".
std::string worked(const char* example, const CalculatorSettings& settings) {
  auto result = Calculator::preview(example, settings);
  return std::string(example) + " gives " + (result ? result->result : std::string("nothing")) + ".";
}

}  // namespace

// Supplies the part of the accessibility identifiers that tells the pop-ups and notes apart.
std::string CalculatorOverlay::rawValue(Choice choice) {
  switch (choice) {
    case Choice::largeNumbers: return "largeNumbers";
    case Choice::separator: return "separator";
    case Choice::decimals: return "decimals";
    case Choice::percent: return "percent";
    case Choice::currency: return "currency";
  }
  return "";
}

std::string CalculatorOverlay::explanationText(Choice choice, const CalculatorSettings& settings) {
  using Separator = CalculatorSettings::Separator;
  switch (choice) {
    case Choice::largeNumbers: return worked("2^40", settings);
    case Choice::separator:
      switch (settings.separator) {
        case Separator::typed: return "The result uses the separator you typed.";
        // The example is typed with the opposite separator, so that the result shows the
        // conversion; the period case does the reverse.
        case Separator::comma: return worked("1.5+1", settings);
        case Separator::period: return worked("1,5+1", settings);
      }
      return "";
    // Without a fixed number of places there is no worked example, and the note states the limit
    // instead.
    case Choice::decimals: return settings.decimals ? worked("2/3", settings) : "Up to 12 significant digits.";
    case Choice::percent: return worked("200+10%", settings);
    case Choice::currency:
      return settings.currency ? "Type 100 usd in eur. Rates are fetched once a day."
                               : "Nothing is fetched, and currency codes are not converted.";
  }
  return "";
}

// build must run before apply, which dereferences the pop-ups and notes that build creates. The
// empty settings then leave the defaults showing, with the pop-ups disabled until real settings
// arrive.
CalculatorOverlay::CalculatorOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.calculatorOverlay", "kivo.calculatorOverlay.done", std::move(header), sectionWidth),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")) {
  build();
  apply(std::optional<CalculatorSettings>{});
}

CalculatorOverlay::~CalculatorOverlay() { *alive_ = false; }

// Works in two passes: the first fills the pop-ups and measures them, the second makes the rows,
// because the common width is not known until the last pop-up has been measured.
void CalculatorOverlay::build() {
  std::weak_ptr<bool> alive = alive_;
  double widest = 0;
  for (Choice choice : allChoices) {
    auto popUp = std::make_shared<platform::PopUpButton>();
    popUp->setIdentifier("kivo.calculatorOverlay." + rawValue(choice));
    popUp->setAccessibilityIdentifier(popUp->identifier());
    popUp->addItemsWithTitles(items(choice));
    // The choice is captured by value, so one handler serves all five pop-ups. The weak alive
    // reference stops it once the page is gone.
    popUp->onAction = [this, alive, choice](platform::Control&) {
      if (!alive.expired()) changed(choice);
    };
    widest = std::max(widest, popUp->fittingSize().width);
    popUps_[choice] = popUp;
  }
  std::vector<platform::ViewRef> rows;
  for (Choice choice : allChoices) {
    // Every pop-up as wide as the widest, so that the column reads as one.
    auto wrapped = makeInsetContainer(popUps_[choice], widest, 0);
    auto note = platform::TextField::label(explanationText(choice, settings_));
    note->setIdentifier("kivo.calculatorOverlay." + rawValue(choice) + ".explanation");
    note->setAccessibilityIdentifier(note->identifier());
    explanations_[choice] = note;
    rows.push_back(makeSettingRow(title(choice), note, wrapped, sectionWidth()));
  }
  auto box = std::make_shared<ListBoxView>();
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  box->setRows(rows);
  restoreButton_->setIdentifier("kivo.calculatorOverlay.restore");
  restoreButton_->setAccessibilityIdentifier(restoreButton_->identifier());
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  content().addView(box);
  setFooter(restoreButton_);
  platform::LayoutConstraint::activate({platform::widthAnchor(*box).equalToConstant(sectionWidth())});
}

// A missing reply and a reply without calculator settings are treated alike: both pass on an empty
// value.
void CalculatorOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  apply(reply ? reply->calculator : std::nullopt);
}

// Without settings the page falls back to the defaults and disables the pop-ups. It does not call
// onChange, so settings that arrive from outside are not sent back.
void CalculatorOverlay::apply(std::optional<CalculatorSettings> settings) {
  settings_ = settings.value_or(CalculatorSettings{});
  for (Choice choice : allChoices) {
    auto& popUp = *popUps_[choice];
    popUp.setEnabled(settings.has_value());
    popUp.selectItemAtIndex(itemIndex(choice, settings_));
  }
  refreshExplanations();
}

void CalculatorOverlay::refreshExplanations() {
  for (Choice choice : allChoices) explanations_[choice]->setStringValue(explanationText(choice, settings_));
  // Enabled when there is something to restore. As missing settings are shown as defaults, this
  // also disables the button in that case.
  restoreButton_->setEnabled(settings_ != CalculatorSettings{});
}

void CalculatorOverlay::changed(Choice choice) {
  int index = popUps_[choice]->indexOfSelectedItem();
  // A negative index means that no item is selected, and withItem must not get it, since it would
  // cast it to an enum value.
  if (index < 0) return;
  CalculatorSettings next = withItem(settings_, choice, index);
  // Choosing the item that is already set ends here, without a notification.
  if (next == settings_) return;
  settings_ = next;
  refreshExplanations();
  if (onChange) onChange(settings_);
}

void CalculatorOverlay::restoreTapped() {
  if (settings_ == CalculatorSettings{}) return;
  // Going through apply moves the pop-ups to the defaults too, which changing settings_ alone
  // would not do. Since apply does not notify, onChange is called separately below.
  apply(std::optional<CalculatorSettings>(CalculatorSettings{}));
  if (onChange) onChange(settings_);
}

}  // namespace kivo
