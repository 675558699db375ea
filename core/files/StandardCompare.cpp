#include "core/files/StandardCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>
#include <string_view>

namespace kivo::StandardCompare {
namespace {

struct Collators {
  std::unique_ptr<icu::Collator> loose;   // secondary strength: case and width ignored
  std::unique_ptr<icu::Collator> strict;  // tertiary strength: case decides
};

// Collators are not safe to share between threads; each thread keeps its own pair.
Collators& collators() {
  thread_local Collators c = [] {
    Collators made;
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale's collation is byte order with capitals first, which is no Finder-like
    // order; without a real locale the root collation serves.
    icu::Locale locale = icu::Locale::getDefault();
    std::string_view name = locale.getName();
    if (name.empty() || name == "c" || name == "C" || name.find("POSIX") != std::string_view::npos) {
      locale = icu::Locale::getRoot();
    }
    made.loose.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !made.loose) {
      status = U_ZERO_ERROR;
      made.loose.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (made.loose) {
      made.loose->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
      made.strict.reset(made.loose->clone());
      made.loose->setStrength(icu::Collator::SECONDARY);
      if (made.strict) made.strict->setStrength(icu::Collator::TERTIARY);
    }
    return made;
  }();
  return c;
}

int sign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

}  // namespace

int compare(std::string_view a, std::string_view b) {
  Collators& c = collators();
  if (c.loose && c.strict) {
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece pa(a.data(), static_cast<int32_t>(a.size())), pb(b.data(), static_cast<int32_t>(b.size()));
    int r = sign(c.loose->compareUTF8(pa, pb, status));
    if (U_SUCCESS(status) && r != 0) return r;
    status = U_ZERO_ERROR;
    r = sign(c.strict->compareUTF8(pa, pb, status));
    if (U_SUCCESS(status) && r != 0) return r;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace kivo::StandardCompare
