#include "KivoSettings/pages/UsageFormatting.h"

#include <map>
#include <memory>

namespace kivo {

std::string UsageCountStyle::format(std::int64_t count) const {
  // Through the unsigned magnitude, so that the smallest int64 has one too.
  std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (count < 0) out += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

const UsageCountStyle& usageCountStyle() {
  static const UsageCountStyle style;
  return style;
}

platform::DateFormatter& usageDateFormatter(std::string_view format) {
  // The zone is left to the formatter, which follows the current one as the usage calendar does.
  static std::map<std::string, std::unique_ptr<platform::DateFormatter>, std::less<>> formatters;
  auto found = formatters.find(format);
  if (found == formatters.end()) {
    std::string key(format);
    found = formatters.emplace(key, std::make_unique<platform::DateFormatter>("en_US_POSIX", key)).first;
  }
  return *found->second;
}

}  // namespace kivo
