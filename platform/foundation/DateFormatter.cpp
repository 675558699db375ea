#include "platform/foundation/DateFormatter.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/Dates.h"

namespace platform {

struct DateFormatter::State {
  std::unique_ptr<icu::SimpleDateFormat> format;
  std::string zone;  // the zone the formatter stands in now
};

DateFormatter::DateFormatter(std::string locale, std::string pattern, std::string timeZone)
    : pattern_(std::move(pattern)), timeZone_(std::move(timeZone)), state_(std::make_unique<State>()) {
  for (char& c : locale) {
    if (c == '-') c = '_';
  }
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern_),
                                                        icu::Locale::createCanonical(locale.c_str()), status);
  if (U_SUCCESS(status)) state_->format = std::move(format);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(PlistDate date) {
  if (!state_->format || !Dates::isRepresentable(date)) return {};
  std::string zone = timeZone_.empty() ? Dates::currentTimeZone() : timeZone_;
  if (zone != state_->zone) {
    state_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    state_->zone = zone;
  }
  icu::UnicodeString text;
  state_->format->format(Dates::unixSeconds(date) * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace platform
