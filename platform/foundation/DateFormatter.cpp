/*
 * Formats dates by a fixed pattern through an ICU formatter that is kept between calls, because
 * opening one is costly. The constructor normalises the locale, converts the pattern to UTF-16 and
 * opens a first formatter; string() then reopens it whenever the wanted zone differs from the one
 * it stands in. The formatter and its zone both change inside string(), so calls on one object
 * must not overlap.
 */
#include "platform/foundation/DateFormatter.h"

#include <unicode/locid.h>

#include "platform/foundation/Dates.h"
#include "platform/foundation/IcuI18n.h"
#include "platform/foundation/TextServices.h"

namespace platform {

namespace {

struct FormatCloser {
  void operator()(UDateFormat* format) const { IcuI18n::get()->udat_close(format); }
};
using IcuFormat = std::unique_ptr<UDateFormat, FormatCloser>;

// The pattern's formatter in a locale and zone (the current one when none is given).
IcuFormat open(const std::string& locale, const std::u16string& pattern, const std::string* zone) {
  const IcuI18n* icu = IcuI18n::get();
  if (icu == nullptr) return nullptr;
  std::u16string id = zone != nullptr ? TextServices::utf16(*zone) : std::u16string();
  UErrorCode status = U_ZERO_ERROR;
  IcuFormat format(icu->udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(),
                                  zone != nullptr ? reinterpret_cast<const UChar*>(id.data()) : nullptr,
                                  static_cast<int32_t>(id.size()), reinterpret_cast<const UChar*>(pattern.data()),
                                  static_cast<int32_t>(pattern.size()), &status));
  if (U_FAILURE(status)) return nullptr;
  return format;
}

}  // namespace

struct DateFormatter::State {
  std::string locale;  // ICU's canonical name
  std::u16string pattern;
  IcuFormat format;
  // Empty until string() first opens a formatter for a named zone, so the first call reopens even
  // when that zone is the current one.
  std::string zone;  // the zone the formatter stands in now
};

DateFormatter::DateFormatter(std::string locale, std::string pattern, std::string timeZone)
    : pattern_(std::move(pattern)), timeZone_(std::move(timeZone)), state_(std::make_unique<State>()) {
  for (char& c : locale) {
    if (c == '-') c = '_';
  }
  state_->locale = icu::Locale::createCanonical(locale.c_str()).getName();
  state_->pattern = TextServices::utf16(pattern_);
  // If this fails, string() returns empty from then on, since it checks the formatter before it
  // looks at the zone.
  state_->format = open(state_->locale, state_->pattern, nullptr);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(PlistDate date) {
  if (!state_->format || !Dates::isRepresentable(date)) return {};
  std::string zone = timeZone_.empty() ? Dates::currentTimeZone() : timeZone_;
  if (zone != state_->zone) {
    IcuFormat inZone = open(state_->locale, state_->pattern, &zone);
    // On failure the old formatter and zone stay paired, so the next call tries again.
    if (!inZone) return {};
    state_->format = std::move(inZone);
    state_->zone = zone;
  }
  const IcuI18n* icu = IcuI18n::get();
  std::u16string text(64, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = icu->udat_format(state_->format.get(), Dates::unixSeconds(date) * 1000.0,
                                    reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), nullptr,
                                    &status);
  // On overflow ICU returns the full length needed, so one retry with that size is enough. A text
  // of exactly 64 units gives only a warning, which U_FAILURE does not count.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    text.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = icu->udat_format(state_->format.get(), Dates::unixSeconds(date) * 1000.0,
                              reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()), nullptr, &status);
  }
  if (U_FAILURE(status)) return {};
  text.resize(static_cast<std::size_t>(length));
  return TextServices::utf8(text);
}

}  // namespace platform
