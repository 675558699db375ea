#include "platform/foundation/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <string_view>

namespace platform::Locale {

std::optional<std::string> monetaryLocaleName(const Languages::Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_MONETARY", "LANG"}) {
    if (auto value = environment(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::string> currencyCode(const Languages::Environment& environment) {
  auto name = monetaryLocaleName(environment);
  if (!name) return std::nullopt;
  // Read from a locale object of its own: the process's locale stays as it is, and the
  // question is safe on any thread.
  locale_t monetary = ::newlocale(LC_MONETARY_MASK, name->c_str(), static_cast<locale_t>(nullptr));
  if (monetary == static_cast<locale_t>(nullptr)) return std::nullopt;
  std::string symbol = ::nl_langinfo_l(INT_CURR_SYMBOL, monetary);
  ::freelocale(monetary);
  // The symbol is the three letters followed by the separator the locale puts before amounts.
  std::string code;
  for (char c : symbol) {
    if (std::isupper(static_cast<unsigned char>(c)) != 0) code.push_back(c);
    else break;
  }
  if (code.size() != 3) return std::nullopt;
  return code;
}

}  // namespace platform::Locale
