/*
 * Turns typed text into one calculator row, or into nothing when the text is not a calculation.
 * tokenize() splits the text, Parser computes the value while it reads the tokens, and
 * formatResult() rounds and prints it. evaluate() runs that path for arithmetic; convertCurrency()
 * first takes the currency codes off the end, sends the rest through the same tokenizer and
 * parser, and converts the amount. resultRow() tries arithmetic before currency. Failure travels
 * outward as an empty optional, and a parser that has failed keeps its half-read state, so a
 * parser serves a single expression.
 */
#include "core/sources/Calculator.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include "platform/foundation/TextServices.h"

namespace kivo::Calculator {
namespace {

using Kind = Token::Kind;
// Below this magnitude a double holds every integer exactly. Values at or above it are neither
// rounded nor printed as plain integers.
constexpr double exactIntegerLimit = 9007199254740992.0;  // 2^53

std::optional<double> decimalNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The number must use up the whole text: "1.2.3" stops at the second point and is refused, as
  // are a lone "." and a value too large for a double.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Spaces of category Zs and tabs; line breaks stay.
bool isBlank(char32_t scalar) { return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR; }

std::string trimmedOfBlanks(std::string_view text) {
  // Decoded to scalars first, because a blank such as the no-break space takes more than one byte
  // in UTF-8.
  std::u32string scalars = platform::TextServices::scalars(text);
  std::size_t begin = 0, end = scalars.size();
  while (begin < end && isBlank(scalars[begin])) ++begin;
  while (end > begin && isBlank(scalars[end - 1])) --end;
  return platform::TextServices::utf8(std::u32string_view(scalars).substr(begin, end - begin));
}

// Recursive descent that computes as it reads and builds no tree. From loosest to tightest the
// levels are sum, product, unary, postfix and primary. A sign sits outside the power, so -2^2 is
// -(2^2) = -4. The token vector is held by reference and must outlive the parser.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, CalculatorSettings::Percent mode) : tokens_(tokens), mode_(mode) {}

  std::optional<double> sum() {
    auto left = product();
    if (!left) return std::nullopt;
    while (next(Kind::plus) || next(Kind::minus)) {
      bool adding = next(Kind::plus);
      ++position_;
      ++operations_;
      // Only the first factor is read here, not the whole product, so that its percent flag can be
      // looked at before later factors overwrite it.
      auto first = unary();
      if (!first) return std::nullopt;
      // "100 + 10%" takes ten percent of the left side only when the percentage stands alone.
      bool percentOfLeft = endsWithPercent_;
      // In "100 + 10% * 2" the count is 2 at this point and 3 after the multiplication. The change
      // shows that the percentage does not stand alone, so it counts as 0.1 and the sum is 100.2.
      int before = operations_;
      auto right = factorsAfter(*first);
      if (!right) return std::nullopt;
      if (operations_ != before) percentOfLeft = false;
      // The left side is the running total: "100 + 10% + 10%" goes to 110 and then to 121. In the
      // other mode the same text gives 100.2.
      if (percentOfLeft && mode_ == CalculatorSettings::Percent::ofLeftSide) {
        *right = *left * *right;
      }
      *left = adding ? *left + *right : *left - *right;
    }
    return left;
  }

  bool atEnd() const { return position_ == tokens_.size(); }
  int operations() const { return operations_; }

 private:
  bool next(Kind kind) const { return position_ < tokens_.size() && tokens_[position_].kind == kind; }

  // Parentheses, signs and powers share this one depth, which bounds the recursion on long input
  // such as a row of minus signs. Level 64 passes and level 65 fails the expression. After a
  // success the caller lowers the depth again.
  bool descend() {
    if (++depth_ > nestingLimit) {
      --depth_;
      return false;
    }
    return true;
  }

  std::optional<double> product() {
    auto value = unary();
    if (!value) return std::nullopt;
    return factorsAfter(*value);
  }

  // The multiplications and divisions that follow a first factor.
  std::optional<double> factorsAfter(double value) {
    while (next(Kind::times) || next(Kind::divide)) {
      bool multiplying = next(Kind::times);
      ++position_;
      ++operations_;
      auto factor = unary();
      if (!factor) return std::nullopt;
      // Dividing by zero is not refused at this point: "1 / 0" becomes infinity, and evaluate()
      // drops it with its finite test.
      value = multiplying ? value * *factor : value / *factor;
    }
    return value;
  }

  std::optional<double> unary() {
    if (next(Kind::plus) || next(Kind::minus)) {
      bool negative = next(Kind::minus);
      ++position_;
      if (!descend()) return std::nullopt;
      auto value = unary();
      --depth_;
      if (!value) return std::nullopt;
      // The percent flag survives the sign, so "100 - -10%" with percentages of the left side
      // gives 110.
      return negative ? -*value : *value;
    }
    return postfix();
  }

  std::optional<double> postfix() {
    auto value = primary();
    if (!value) return std::nullopt;
    endsWithPercent_ = false;
    bool sawPercent = false;
    // Signs may repeat, "50%%" being 0.005. Each one counts as an operation, which is why "10%"
    // alone already gets an answer.
    while (next(Kind::percent)) {
      ++position_;
      *value /= 100;
      ++operations_;
      sawPercent = true;
      if (atEnd()) {
        endsWithPercent_ = true;
        return value;
      }
    }
    // Overwrites what a nested sum left in the flag: in "100 + (10%)" the parenthesis hides the
    // percentage, which stays a plain 0.1.
    endsWithPercent_ = sawPercent;
    if (next(Kind::power)) {
      ++position_;
      if (!descend()) return std::nullopt;
      // Reading the exponent through unary() allows a sign, 2^-1 = 0.5, and groups powers from the
      // right: 2^3^2 is 2^9 = 512.
      auto exponent = unary();
      if (!exponent) return std::nullopt;
      ++operations_;
      // The exponent may have set the flag itself; in "100 + 2^10%" the power as a whole is no
      // percentage.
      endsWithPercent_ = false;
      --depth_;
      *value = std::pow(*value, *exponent);
    }
    return value;
  }

  std::optional<double> primary() {
    if (next(Kind::number)) {
      return tokens_[position_++].value;
    }
    if (next(Kind::open)) {
      ++position_;
      if (!descend()) return std::nullopt;
      auto value = sum();
      // An unclosed parenthesis fails the expression instead of being closed silently, so "(1 + 2"
      // has no answer yet.
      if (!value || !next(Kind::close)) return std::nullopt;
      ++position_;
      --depth_;
      return value;
    }
    return std::nullopt;
  }

  const std::vector<Token>& tokens_;
  CalculatorSettings::Percent mode_;
  std::size_t position_ = 0;
  int depth_ = 0;
  // Counts binary operators and percent signs but not leading signs, so "-5" stays at zero.
  int operations_ = 0;
  // Describes the operand read last, so sum() has to copy it before parsing on.
  bool endsWithPercent_ = false;
};

std::string separatorFor(const CalculatorSettings& settings, std::optional<char> typedMark) {
  switch (settings.separator) {
    case CalculatorSettings::Separator::comma: return ",";
    case CalculatorSettings::Separator::period: return ".";
    // "1,5 + 1" is answered as "2,5"; with no mark typed the answer uses a period.
    case CalculatorSettings::Separator::typed: return std::string(1, typedMark.value_or('.'));
  }
  return ".";
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Changes only a to z, whatever the locale. Codes are looked up in this form, so "usd" finds
// "USD".
std::string uppercasedAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Exact decimal rounding of a digit string "[-]digits[.digits]" to `decimals` places, halves
// away from zero.
std::string roundDecimalText(std::string_view text, int decimals) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  auto point = text.find('.');
  std::string whole(text.substr(0, point));
  std::string fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
  // Text that is already short enough is returned without padding: "1.5" to three places stays
  // "1.5". It also guarantees that the digit inspected next exists.
  if (static_cast<int>(fraction.size()) <= decimals) {
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
  }
  bool roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
  std::string digits = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
  // The carry runs over whole part and fraction joined together. "9.99" to one place gives "99",
  // then "00", then "100" with the extra digit in front, which is split again as "10.0".
  if (roundUp) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  // Measured after the carry, so an added leading digit falls to the whole part.
  std::size_t wholeLength = digits.size() - static_cast<std::size_t>(decimals);
  std::string result = digits.substr(0, wholeLength);
  if (result.empty()) result.assign(1, '0');
  if (decimals > 0) {
    result += '.';
    result.append(digits, wholeLength);
  }
  if (negative) result.insert(result.begin(), '-');
  return result;
}

}  // namespace

std::optional<Tokens> tokenize(std::string_view text) {
  Tokens result;
  std::string buffer;
  auto close = [&]() -> bool {
    if (buffer.empty()) return true;
    auto value = decimalNumber(buffer);
    if (!value) return false;
    result.tokens.push_back({Kind::number, *value});
    buffer.clear();
    return true;
  };
  for (char32_t scalar : platform::TextServices::scalars(text)) {
    if (scalar >= U'0' && scalar <= U'9') {
      buffer.push_back(static_cast<char>(scalar));
      continue;
    }
    // Both marks count as a decimal point and neither groups thousands: "1,234.5" becomes
    // "1.234.5", which decimalNumber() refuses.
    if (scalar == U'.' || scalar == U',') {
      if (!result.typedMark) result.typedMark = static_cast<char>(scalar);
      buffer.push_back('.');
      continue;
    }
    // Every other character ends the number before it, a space included. "1 2" therefore yields
    // two number tokens, and the parser leaves the second unread.
    if (!close()) return std::nullopt;
    switch (scalar) {
      case U' ':
      case U'\t': continue;
      case U'+': result.tokens.push_back({Kind::plus}); continue;
      case U'-': result.tokens.push_back({Kind::minus}); continue;
      case U'*':
      case U'\u00D7': result.tokens.push_back({Kind::times}); continue;
      case U'/':
      case U'\u00F7': result.tokens.push_back({Kind::divide}); continue;
      case U'^': result.tokens.push_back({Kind::power}); continue;
      case U'%': result.tokens.push_back({Kind::percent}); continue;
      case U'(': result.tokens.push_back({Kind::open}); continue;
      case U')': result.tokens.push_back({Kind::close}); continue;
      default: return std::nullopt;
    }
  }
  // The last number has no character after it to end it, so it is closed here. Blank text ends up
  // without tokens and is refused too.
  if (!close() || result.tokens.empty()) return std::nullopt;
  return result;
}

std::optional<Calculation> evaluate(std::string_view text, const CalculatorSettings& settings) {
  auto tokens = tokenize(text);
  if (!tokens) return std::nullopt;
  Parser parser(tokens->tokens, settings.percent);
  auto value = parser.sum();
  // Leftover tokens, as in "2 3", and a bare number such as "42" give no answer.
  if (!value || !parser.atEnd() || parser.operations() < 1 || !std::isfinite(*value)) return std::nullopt;
  std::string trimmed = trimmedOfBlanks(text);
  // "2024-1-15" is also a valid subtraction, 2008, so the parser alone cannot keep dates out.
  if (looksLikeDate(trimmed)) return std::nullopt;
  std::string formatted =
      formatResult(*value, separatorFor(settings, tokens->typedMark),
                   settings.largeNumbers == CalculatorSettings::LargeNumbers::scientific, settings.decimals);
  return Calculation{formatted, formatted, trimmed};
}

std::optional<Calculation> convertCurrency(std::string_view text, const CalculatorSettings& settings,
                                           const CurrencyRates& rates, const std::optional<std::string>& userCurrency) {
  auto isCode = [&](std::string_view word) {
    if (word.empty()) return false;
    for (char c : word) {
      if (!isAsciiLetter(c)) return false;
    }
    return rates.perEuro.contains(uppercasedAscii(word));
  };
  // 1. Quick test on the last three characters.
  std::string_view end = text;
  while (!end.empty() && (end.back() == ' ' || end.back() == '\t')) end.remove_suffix(1);
  if (end.size() < 3) return std::nullopt;
  // Cheap refusal before the text is split. It does not settle the matter: "5 xusd" passes here
  // and fails below, where the whole last word must be a code.
  std::string_view lastThree = end.substr(end.size() - 3);
  if (!isAsciiLetter(lastThree[0]) || !isAsciiLetter(lastThree[1]) || !isAsciiLetter(lastThree[2]) ||
      !rates.perEuro.contains(uppercasedAscii(lastThree))) {
    return std::nullopt;
  }
  // 2. Words, split at spaces and tabs.
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    words.push_back(text.substr(start, i - start));
  }
  if (words.empty() || !isCode(words.back())) return std::nullopt;
  std::string target = uppercasedAscii(words.back());
  words.pop_back();
  // 3. The pair.
  std::string source;
  // The pair may be "10 USD EUR" or "10 USD in EUR". Each branch removes the words it used, so
  // only the amount is left in the list.
  if (!words.empty() && isCode(words.back())) {
    source = uppercasedAscii(words.back());
    words.pop_back();
  } else if (words.size() >= 2 && (platform::TextServices::lowercased(words.back()) == "in" ||
                                   platform::TextServices::lowercased(words.back()) == "to") &&
             isCode(words[words.size() - 2])) {
    source = uppercasedAscii(words[words.size() - 2]);
    words.resize(words.size() - 2);
  } else if (userCurrency) {
    // A single code names the currency to convert from: "10 EUR" becomes dollars when the user's
    // currency is USD.
    source = target;
    target = uppercasedAscii(*userCurrency);
  } else {
    return std::nullopt;
  }
  // 4.
  if (source == target || words.empty()) return std::nullopt;
  // 5. The amount, as typed between its first and last word.
  const char* first = words.front().data();
  const char* last = words.back().data() + words.back().size();
  // The words are views into the same text, so the span between them keeps the blanks as typed: "2
  // * 5 USD EUR" gives "2 * 5".
  std::string_view amountText(first, static_cast<std::size_t>(last - first));
  auto tokens = tokenize(amountText);
  if (!tokens) return std::nullopt;
  Parser parser(tokens->tokens, settings.percent);
  auto amount = parser.sum();
  // Unlike evaluate(), this accepts an amount without any operation, since "10 USD EUR" is already
  // a request.
  if (!amount || !parser.atEnd()) return std::nullopt;
  // 6.
  auto converted = rates.convert(*amount, source, target);
  if (!converted || !std::isfinite(*converted)) return std::nullopt;
  // 7.
  std::string formatted =
      formatResult(*converted, separatorFor(settings, tokens->typedMark),
                   settings.largeNumbers == CalculatorSettings::LargeNumbers::scientific, settings.decimals.value_or(2));
  // The name carries the currency code while the result is the bare figure, with two decimals when
  // the settings fix none.
  return Calculation{formatted + " " + target, formatted, trimmedOfBlanks(text) + " · " + rates.dateText()};
}

// Judges the wording only; the currency switch in the settings is not consulted here.
bool readsAsConversion(std::string_view text, const CalculatorSettings& settings,
                       const std::optional<std::string>& userCurrency) {
  // A blank query (the panel as it opens) names no currency: ICU's currency list stays unread.
  if (trimmedOfBlanks(text).empty()) return false;
  // Every current currency at one unit per euro: the words are read exactly as real rates
  // would read them, and only the figures would differ.
  static const CurrencyRates everyCurrency = [] {
    // Runs once, at the first call with text that is not blank, and the table is then kept for the
    // life of the process.
    CurrencyRates rates;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* codes = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
    if (U_SUCCESS(status) && codes != nullptr) {
      int32_t length = 0;
      while (const char* code = uenum_next(codes, &length, &status)) {
        if (U_FAILURE(status)) break;
        if (length == 3) rates.perEuro.emplace(std::string(code, 3), 1.0);
      }
    }
    if (codes != nullptr) uenum_close(codes);
    // Added after the enumeration, so the euro is present even when ICU supplied no list.
    rates.perEuro["EUR"] = 1.0;
    return rates;
  }();
  return convertCurrency(text, settings, everyCurrency, userCurrency).has_value();
}

std::optional<SearchResult> resultRow(std::string_view text, const CalculatorSettings& settings,
                                      const std::optional<CurrencyRates>& rates,
                                      const std::optional<std::string>& userCurrency) {
  auto calculation = evaluate(text, settings);
  // The two readings cannot collide: a conversion ends in letters, which tokenize() refuses. The
  // switch and the rates are both needed.
  if (!calculation && settings.currency && rates) {
    calculation = convertCurrency(text, settings, *rates, userCurrency);
  }
  if (!calculation) return std::nullopt;
  AppEntry entry(calculation->name, std::string(applicationPath),
                 Opening(Opening::Calculation{calculation->result, calculation->expression}));
  entry.haystack = Haystack(std::string_view{});
  return SearchResult::fromEntry(std::move(entry));
}

double roundToDecimals(double value, int decimals) {
  // Written as a negated "less than" so that infinity is caught too. Doubles this large have no
  // fraction left to round.
  if (std::isnan(value) || !(std::fabs(value) < exactIntegerLimit)) return value;
  char buffer[64];
  // Rounds the shortest decimal text instead of the binary value: 2.675 is stored slightly below
  // itself, yet gives 2.68 at two places.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // The buffer is too small only for values with dozens of zeros after the point, which round to 0
  // at any setting up to ten decimals.
  if (error != std::errc()) return 0;
  std::string rounded = roundDecimalText(std::string_view(buffer, static_cast<std::size_t>(end - buffer)),
                                         std::max(decimals, 0));
  double result = 0;
  auto parsed = std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
  if (parsed.ec != std::errc()) return 0;
  return result;
}

std::string formatResult(double value, std::string_view separator, bool scientific, std::optional<int> decimals) {
  if (decimals) value = roundToDecimals(value, *decimals);
  // -0.004 at two decimals rounds to negative zero, which the scientific format would print as
  // "-0".
  if (value == 0) value = 0;  // no negative zero
  std::string text;
  // Whole numbers below the limit keep all their digits and fit a long long. The scientific
  // setting sends them through %.12g as well, where an exponent appears from 1e+12 upward.
  if (scientific || value != std::round(value) || !(std::fabs(value) < exactIntegerLimit)) {
    char buffer[64];
    // Twelve significant digits hide binary noise, 0.1 + 0.2 printing as 0.3. They also cap the
    // output when more decimals are asked for.
    std::snprintf(buffer, sizeof buffer, "%.12g", value);
    text = buffer;
  } else {
    text = std::to_string(static_cast<long long>(value));
  }
  if (separator != ".") {
    std::string replaced;
    for (char c : text) {
      if (c == '.') {
        replaced += separator;
      } else {
        replaced.push_back(c);
      }
    }
    text = std::move(replaced);
  }
  return text;
}

bool looksLikeDate(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    auto dash = text.find('-', start);
    pieces.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (pieces.size() != 3) return false;
  // Lengths are exact and blanks count, so "2024 - 1 - 15" is not a date and is calculated as
  // 2008.
  if (pieces[0].size() != 4) return false;
  if (pieces[1].size() < 1 || pieces[1].size() > 2 || pieces[2].size() < 1 || pieces[2].size() > 2) return false;
  for (auto piece : pieces) {
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
    }
  }
  return true;
}

std::string copySubtitle(std::string_view expression) { return std::string(expression) + " · Copy"; }

}  // namespace kivo::Calculator
