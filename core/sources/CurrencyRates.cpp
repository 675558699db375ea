/*
 * Reads one day of euro rates from the ECB's XML feed or from JSON, and converts amounts with
 * them. Both readers only collect a date and a map, then hand them to validated(), which alone
 * decides whether they are usable and adds the euro itself. For XML, libxml2 calls back into an
 * ECBReader, which gathers the values and notes contradictions until the parse is over. jsonData()
 * writes the form that decodeJSON() reads back. convert() divides without checking, relying on
 * validated() having refused rates of zero.
 */
#include "core/sources/CurrencyRates.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/sources/Calculator.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/XMLLibrary.h"

namespace kivo {
namespace {

std::optional<double> decimalNumber(std::string_view text) {
  // The whole text as a C-locale decimal number (no sign handling beyond what from_chars does).
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early counts as failure, so "1.08x" and "1.08 " are refused instead of read as 1.08.
  // from_chars does accept "-1", "inf" and "nan"; those are left for validated() to refuse.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isCode(std::string_view code) {
  if (code.size() != 3) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// The feed reader's state while libxml2 walks the document.
struct ECBReader {
  std::optional<std::string> date;
  std::map<std::string, double, std::less<>> rates;
  // Once set it stays set: parsing runs on to the end, and fromECB() then discards the whole
  // result.
  bool isBroken = false;

  // Takes Cube elements at any depth and tells them apart by their attributes alone: one with a
  // time gives the day, one with both currency and rate gives a rate, and others are passed over.
  void handleCube(const xmlChar** attributes) {
    if (attributes == nullptr || attributes[0] == nullptr) return;
    const char* time = nullptr;
    const char* currency = nullptr;
    const char* rate = nullptr;
    // SAX1 hands attributes over as a flat array of name, value, name, value, ended by a null
    // name, hence the step of two.
    for (const xmlChar** pair = attributes; pair[0] != nullptr; pair += 2) {
      const char* name = reinterpret_cast<const char*>(pair[0]);
      const char* value = pair[1] ? reinterpret_cast<const char*>(pair[1]) : "";
      if (std::strcmp(name, "time") == 0) time = value;
      if (std::strcmp(name, "currency") == 0) currency = value;
      if (std::strcmp(name, "rate") == 0) rate = value;
    }
    if (time != nullptr) {
      // A second time attribute means more than one day, whose rates would mix in a single map, so
      // the document is refused even if both dates agree.
      if (date) isBroken = true;
      date = time;
    }
    if (currency != nullptr && rate != nullptr) {
      // A repeated currency breaks the feed even at the same rate, since emplace would otherwise
      // silently keep the first.
      if (rates.contains(std::string_view(currency))) {
        isBroken = true;
        return;
      }
      if (auto value = decimalNumber(rate)) {
        rates.emplace(currency, *value);
      } else {
        isBroken = true;
      }
    }
  }
};

void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  if (std::strcmp(reinterpret_cast<const char*>(name), "Cube") == 0) {
    static_cast<ECBReader*>(context)->handleCube(attributes);
  }
}

}  // namespace

std::optional<CurrencyRates> CurrencyRates::validated(std::string date,
                                                      std::map<std::string, double, std::less<>> perEuro) {
  // The emptiness test has to come before EUR is added below, or a feed without any rates would
  // pass as a table holding just the euro.
  if (date.size() != 10 || !Calculator::looksLikeDate(date) || perEuro.empty()) return std::nullopt;
  for (const auto& [code, rate] : perEuro) {
    // NaN compares false with everything, so `rate <= 0` alone would let it through; isfinite
    // catches it along with the infinities.
    if (!isCode(code) || !std::isfinite(rate) || rate <= 0) return std::nullopt;
  }
  // An EUR entry is optional in the input but must be exactly 1 if present, which lets the output
  // of jsonData(), where EUR is included, be read back.
  if (auto euro = perEuro.find("EUR"); euro != perEuro.end() && euro->second != 1) return std::nullopt;
  perEuro["EUR"] = 1;
  return CurrencyRates{std::move(date), std::move(perEuro)};
}

std::optional<CurrencyRates> CurrencyRates::fromECB(std::span<const std::uint8_t> bytes) {
  // xmlParseChunk takes its length as an int, so larger input is refused before the cast below
  // could overflow.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const platform::XMLLibrary* xml = platform::XMLLibrary::shared();
  if (xml == nullptr) return std::nullopt;
  ECBReader reader;
  xmlSAXHandler handler;
  // Zeroing leaves every other callback null, so libxml2 reports nothing but element starts and
  // builds no tree. It also leaves `initialized` without the SAX2 mark, which is what makes the
  // parser call the SAX1 startElement.
  std::memset(&handler, 0, sizeof handler);
  handler.startElement = startElement;  // SAX1: names as written, no namespace processing
  xmlParserCtxtPtr context = xml->xmlCreatePushParserCtxt(&handler, &reader, nullptr, 0, nullptr);
  if (context == nullptr) return std::nullopt;
  // The feed comes from the network: no network access, no DTD loading, no entity expansion.
  xml->xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The whole feed goes in as one chunk; the final 1 tells the parser that no more follows, so a
  // truncated document counts as an error.
  int status = xml->xmlParseChunk(context, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 1);
  // Must be read before the context is freed on the next line.
  bool wellFormed = status == 0 && context->wellFormed != 0;
  xml->xmlFreeParserCtxt(context);
  if (!wellFormed || reader.isBroken || !reader.date) return std::nullopt;
  return validated(*reader.date, std::move(reader.rates));
}

std::optional<std::string> CurrencyRates::jsonData() const {
  // Made an object explicitly, because a default nlohmann value would be written as null if there
  // were no rates.
  nlohmann::json rates = nlohmann::json::object();
  for (const auto& [code, rate] : perEuro) rates[code] = rate;
  nlohmann::json object = nlohmann::json::object();
  object["date"] = date;
  object["perEuro"] = std::move(rates);
  return platform::Json::compact(object);
}

// Checks go from the outside in, so the message names the first thing wrong: the JSON itself, a
// missing member, a wrong type, a rate that is no number, and last the rules of validated().
std::expected<CurrencyRates, std::string> CurrencyRates::decodeJSON(std::string_view bytes) {
  auto parsed = platform::Json::parse(bytes);
  if (!parsed || !parsed->is_object()) return std::unexpected(std::string("The data isn’t valid JSON."));
  const nlohmann::json* date = platform::Json::member(*parsed, "date");
  const nlohmann::json* rates = platform::Json::member(*parsed, "perEuro");
  if (date == nullptr || rates == nullptr) return std::unexpected(std::string("A member is missing."));
  if (!date->is_string() || !rates->is_object()) return std::unexpected(std::string("A member has the wrong type."));
  std::map<std::string, double, std::less<>> perEuro;
  for (auto it = rates->begin(); it != rates->end(); ++it) {
    auto value = platform::Json::real(it.value());
    if (!value) return std::unexpected(std::string("A rate is no number."));
    perEuro[it.key()] = *value;
  }
  auto checked = validated(date->get<std::string>(), std::move(perEuro));
  if (!checked) return std::unexpected(std::string(unusableDescription));
  return *checked;
}

std::optional<CurrencyRates> CurrencyRates::fromJSON(std::string_view bytes) {
  auto decoded = decodeJSON(bytes);
  if (!decoded) return std::nullopt;
  return *decoded;
}

std::optional<double> CurrencyRates::convert(double amount, std::string_view source, std::string_view target) const {
  auto from = perEuro.find(source);
  auto to = perEuro.find(target);
  if (from == perEuro.end() || to == perEuro.end()) return std::nullopt;
  return amount / from->second * to->second;
}

std::string CurrencyRates::dateText() const {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string_view> pieces;
  std::string_view rest = date;
  while (!rest.empty()) {
    auto dash = rest.find('-');
    // Empty pieces are dropped, so only non-empty text between dashes counts towards the three
    // that are needed.
    if (dash != 0) pieces.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (pieces.size() != 3) return date;
  auto integer = [](std::string_view text) -> std::optional<long> {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  auto month = integer(pieces[1]);
  auto day = integer(pieces[2]);
  if (!month || !day || *month < 1 || *month > 12) return date;
  // Going through a number drops the leading zero: "2024-03-05" becomes "5 Mar". The month was
  // checked against 1 to 12 above because it indexes the array.
  return std::to_string(*day) + " " + months[*month - 1];
}

bool CurrencyRates::isStale(std::optional<platform::PlistDate> lastCheck, platform::PlistDate now) {
  if (!lastCheck) return true;
  double age = now.secondsSinceReferenceDate - lastCheck->secondsSinceReferenceDate;
  // A negative age means the clock has been set back since the last check; without this test no
  // check would come until the clock caught up. An age of exactly 86400 seconds is already stale.
  return age < 0 || age >= maxAge;
}

}  // namespace kivo
