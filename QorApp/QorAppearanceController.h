#pragma once

#include "design/QorAppearancePreference.h"
#include "design/QorAppearanceStore.h"
#include "platform/ui/Appearance.h"

namespace qor {

// The platform appearance a preference asks for: none for system (the program follows the
// system), Aqua for light, DarkAqua for dark.
platform::AppearanceRef platformAppearance(QorAppearancePreference preference);

// Applies the stored appearance preference to the whole program. It keeps no copy of the
// preference: every read goes to the user defaults of its store.
class QorAppearanceController final {
 public:
  explicit QorAppearanceController(QorAppearanceStore store) : store_(store) {}

  const QorAppearanceStore& store() const { return store_; }
  QorAppearancePreference preference() const { return store_.load(); }
  void applyStored() const;
  // Stores first, then applies, so that a later read sees what was applied.
  void setPreference(QorAppearancePreference preference) const;

 private:
  QorAppearanceStore store_;
};

}  // namespace qor
