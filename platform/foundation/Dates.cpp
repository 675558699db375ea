/*
 * Converts dates between the 2001 reference date, Unix seconds and the system clock, and turns
 * them into text and back. The conversions go through Unix seconds, shifted by one constant.
 * format() asks ICU for localised text, opening and closing a formatter in each call, and falls
 * back to iso8601(), which needs only the standard library, when ICU or the formatter can't be
 * had. iso8601() and parseIso8601() work by plain calendar arithmetic in UTC. Nothing here is kept
 * between calls, so their order doesn't matter.
 */
#include "platform/foundation/Dates.h"

#include <unicode/locid.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/foundation/IcuI18n.h"
#include "platform/foundation/TextServices.h"

namespace platform::Dates {
namespace {

UDateFormatStyle icuStyle(Style style) {
  switch (style) {
    case Style::none: return UDAT_NONE;
    case Style::shortStyle: return UDAT_SHORT;
    case Style::medium: return UDAT_MEDIUM;
    case Style::longStyle: return UDAT_LONG;
    case Style::full: return UDAT_FULL;
  }
  return UDAT_NONE;
}

icu::Locale icuLocale(const std::string& identifier) {
  std::string name = identifier.empty() ? TextServices::currentLocale() : identifier;
  // ICU names join their parts with underscores, so a tag such as da-DK becomes da_DK first.
  for (char& c : name) {
    if (c == '-') {
      c = '_';
    }
  }
  return icu::Locale::createCanonical(name.c_str());
}

// Reads two ASCII digits as 0 to 99, or gives -1 when the text ends too soon or holds another
// character. The bounds check is done here, so parseIso8601() may pass a position past the end.
int twoDigits(const std::string& text, std::size_t at) {
  if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
      !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
    return -1;
  }
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

bool isRepresentable(PlistDate date) {
  double value = date.secondsSinceReferenceDate;
  // Written so that not a number fails both comparisons.
  return value >= distantPast.secondsSinceReferenceDate && value <= distantFuture.secondsSinceReferenceDate;
}

PlistDate fromUnixSeconds(double seconds) { return PlistDate{seconds - referenceDateFromUnixEpoch}; }
double unixSeconds(PlistDate date) { return date.secondsSinceReferenceDate + referenceDateFromUnixEpoch; }

PlistDate fromSystemTime(std::chrono::system_clock::time_point time) {
  return fromUnixSeconds(std::chrono::duration<double>(time.time_since_epoch()).count());
}

std::chrono::system_clock::time_point systemTime(PlistDate date) {
  using Time = std::chrono::system_clock::time_point;
  using Seconds = std::chrono::duration<double>;
  double seconds = unixSeconds(date);
  // The limits as doubles: the latest rounds up past what the clock holds, so it is excluded.
  const double earliest = std::chrono::duration_cast<Seconds>(Time::min().time_since_epoch()).count();
  const double latest = std::chrono::duration_cast<Seconds>(Time::max().time_since_epoch()).count();
  // Negated so that not a number lands here too; converting it, or a value out of range, to the
  // clock's integer ticks would be undefined.
  if (!(seconds > earliest)) return Time::min();
  if (seconds >= latest) return Time::max();
  return Time(std::chrono::duration_cast<std::chrono::system_clock::duration>(Seconds(seconds)));
}

std::string currentTimeZone() {
  std::string out;
  if (const IcuI18n* icu = IcuI18n::get()) {
    UChar id[128];
    UErrorCode status = U_ZERO_ERROR;
    // Asks for the host's zone rather than ICU's default, which ICU keeps once it has been set and
    // so would miss a later change.
    int32_t length = icu->ucal_getHostTimeZone(id, 128, &status);
    if (U_SUCCESS(status) && length > 0 && length <= 128) {
      out = TextServices::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(id), static_cast<std::size_t>(length)));
    }
  }
  return out.empty() ? "UTC" : out;
}

bool isKnownTimeZone(const std::string& identifier) {
  const IcuI18n* icu = IcuI18n::get();
  if (icu == nullptr) {
    return false;
  }
  std::u16string id = TextServices::utf16(identifier);
  UChar canonical[128];
  UBool isSystemZone = false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = icu->ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()),
                                                   canonical, 128, &isSystemZone, &status);
  // ICU's zone for identifiers it does not know is not a zone of the user's.
  return U_SUCCESS(status) && length > 0 && length <= 128 &&
         TextServices::utf8(std::u16string_view(reinterpret_cast<const char16_t*>(canonical), static_cast<std::size_t>(length))) !=
             "Etc/Unknown";
}

std::string format(PlistDate date, Style dateStyle, Style timeStyle, const std::string& locale,
                   const std::string& timeZone) {
  if ((dateStyle == Style::none && timeStyle == Style::none) || !isRepresentable(date)) {
    return {};
  }
  const IcuI18n* icu = IcuI18n::get();
  if (icu == nullptr) {
    return iso8601(date);
  }
  std::u16string zone = TextServices::utf16(timeZone.empty() ? currentTimeZone() : timeZone);
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes the time style before the date style, the reverse of this function's own order. The
  // null pattern is ignored, as the styles decide.
  UDateFormat* formatter = icu->udat_open(icuStyle(timeStyle), icuStyle(dateStyle), icuLocale(locale).getName(),
                                          reinterpret_cast<const UChar*>(zone.data()), static_cast<int32_t>(zone.size()),
                                          nullptr, -1, &status);
  if (formatter == nullptr || U_FAILURE(status)) {
    if (formatter != nullptr) icu->udat_close(formatter);
    return iso8601(date);
  }
  std::u16string text(64, u'\0');
  // The first try fits texts of up to 64 UTF-16 units; on overflow ICU reports the length needed
  // and the second try uses it. Another error gives an empty text.
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t length = icu->udat_format(formatter, unixSeconds(date) * 1000.0, reinterpret_cast<UChar*>(text.data()),
                                      static_cast<int32_t>(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(static_cast<std::size_t>(length));
      continue;
    }
    text.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    break;
  }
  icu->udat_close(formatter);
  return TextServices::utf8(text);
}

std::string shortTime(PlistDate date, const std::string& locale, const std::string& timeZone) {
  return format(date, Style::none, Style::shortStyle, locale, timeZone);
}

std::string iso8601(PlistDate date) {
  using namespace std::chrono;
  if (!isRepresentable(date)) {
    return {};
  }
  // Rounds down, not towards zero, so a moment before 1970 stays in its own second: -0.5 becomes
  // -1 and prints as 1969-12-31T23:59:59Z, not as midnight.
  auto seconds = static_cast<long long>(std::floor(unixSeconds(date)));
  sys_seconds time{std::chrono::seconds(seconds)};
  auto day = floor<days>(time);
  year_month_day ymd{day};
  hh_mm_ss<std::chrono::seconds> clock{time - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                static_cast<long long>(clock.seconds().count()));
  return buffer;
}

std::optional<PlistDate> parseIso8601(const std::string& text) {
  using namespace std::chrono;
  // yyyy-MM-ddTHH:mm:ss
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  int century = twoDigits(text, 0), yearInCentury = twoDigits(text, 2);
  int month = twoDigits(text, 5), dayOfMonth = twoDigits(text, 8);
  int hour = twoDigits(text, 11), minute = twoDigits(text, 14), second = twoDigits(text, 17);
  // Second 60 is let through for leap seconds; the sum at the end carries it into the next minute,
  // so 23:59:60 becomes 00:00:00 of the next day. The upper limit of the day is left to ok()
  // below.
  if (century < 0 || yearInCentury < 0 || month < 1 || month > 12 || dayOfMonth < 1 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return std::nullopt;
  }
  year_month_day ymd{year{century * 100 + yearInCentury}, std::chrono::month{static_cast<unsigned>(month)},
                     std::chrono::day{static_cast<unsigned>(dayOfMonth)}};
  // Catches days the month doesn't have, such as 2026-02-29.
  if (!ymd.ok()) {
    return std::nullopt;
  }
  std::size_t at = 19;
  double fraction = 0;
  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    double scale = 0.1;
    ++at;
    std::size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      // Each digit counts a tenth of the one before: .25 is 2 × 0.1 + 5 × 0.01.
      fraction += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) {
      return std::nullopt;
    }
  }
  int offsetSeconds = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int sign = text[at] == '-' ? -1 : 1;
    int offsetHours = twoDigits(text, at + 1);
    // For +0530 at position 19 the minutes start at 22; in +05:30 the colon sits there and they
    // start at 23.
    std::size_t minutesAt = at + 3;
    if (minutesAt < text.size() && text[minutesAt] == ':') {
      ++minutesAt;
    }
    int offsetMinutes = twoDigits(text, minutesAt);
    if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    at = minutesAt + 2;
  } else {
    // A time without a zone doesn't name one moment, so it is refused rather than taken as UTC.
    return std::nullopt;
  }
  if (at != text.size()) {
    return std::nullopt;
  }
  auto dayStart = sys_days{ymd}.time_since_epoch();
  // The offset is how far local time is ahead of UTC, so it is subtracted:
  // 2001-01-01T01:00:00+01:00 gives 3600 - 3600 past midnight, Unix 978307200, which is date 0.
  double unix = static_cast<double>(duration_cast<std::chrono::seconds>(dayStart).count()) + hour * 3600.0 +
                minute * 60.0 + second + fraction - offsetSeconds;
  return fromUnixSeconds(unix);
}

}  // namespace platform::Dates
