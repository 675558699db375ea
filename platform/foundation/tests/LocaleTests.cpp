#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Locale.h"

namespace platform {
namespace {

Languages::Environment environment(std::map<std::string, std::string> values) {
  return [values](std::string_view name) -> std::optional<std::string> {
    auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(LocaleTests, TheMonetaryLocaleNamesTheCurrency) {
  struct Case {
    std::map<std::string, std::string> values;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {{{"LANG", "da_DK.UTF-8"}}, "DKK"},
      // LC_MONETARY decides over LANG, LC_ALL over both; an empty value is no value.
      {{{"LANG", "C.UTF-8"}, {"LC_MONETARY", "da_DK.UTF-8"}}, "DKK"},
      {{{"LC_ALL", "C"}, {"LC_MONETARY", "da_DK.UTF-8"}}, std::nullopt},
      {{{"LC_ALL", ""}, {"LC_MONETARY", "da_DK.UTF-8"}}, "DKK"},
      // No currency, none named, and a locale this system does not have.
      {{{"LANG", "POSIX"}}, std::nullopt},
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{}, std::nullopt},
      {{{"LANG", "xx_YY.UTF-8"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string described;
    for (const auto& [name, value] : c.values) described += name + "=" + value + " ";
    EXPECT_EQ(Locale::currencyCode(environment(c.values)), c.code) << described;
  }
}

}  // namespace
}  // namespace platform
