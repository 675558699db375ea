#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/foundation/Dates.h"
#include "platform/foundation/StringsFile.h"

namespace platform {

const PlistValue* PlistValue::find(std::string_view key) const {
  const auto* members = dictionary();
  if (members == nullptr) {
    return nullptr;
  }
  auto found = members->find(key);
  return found == members->end() ? nullptr : &found->second;
}

namespace PropertyList {

std::uint64_t decodeBudget(std::size_t inputBytes) {
  std::uint64_t scaled = 16 * static_cast<std::uint64_t>(inputBytes) + (std::uint64_t{1} << 20);
  return std::min(scaled, maximumDecodedBytes);
}

namespace {

using Bytes = std::span<const std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// Binary form ("bplist00"). Our own reader and writer: they keep dates as the format's doubles
// (the library's date accessors are 32-bit seconds, which end in 2069) and let us bound depth
// and the total size of what a file may expand to through shared references.

constexpr std::uint8_t binaryMagic[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
constexpr std::size_t trailerSize = 32;

std::uint64_t readBigEndian(const std::uint8_t* bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t index = 0; index < width; ++index) {
    value = (value << 8) | bytes[index];
  }
  return value;
}

// What one dictionary member occupies besides its key's characters: the key, the value and the
// tree node holding them (the key is read as a value first, then moved into place).
constexpr std::uint64_t kDictionaryMemberCost = 2 * sizeof(PlistValue) + sizeof(std::string) + 32;

class BinaryReader {
 public:
  explicit BinaryReader(Bytes bytes) : bytes_(bytes) {}

  std::optional<PlistValue> read() {
    if (bytes_.size() < sizeof(binaryMagic) + trailerSize ||
        std::memcmp(bytes_.data(), binaryMagic, sizeof(binaryMagic)) != 0) {
      return std::nullopt;
    }
    const std::uint8_t* trailer = bytes_.data() + bytes_.size() - trailerSize;
    offsetSize_ = trailer[6];
    referenceSize_ = trailer[7];
    objectCount_ = readBigEndian(trailer + 8, 8);
    std::uint64_t top = readBigEndian(trailer + 16, 8);
    tableOffset_ = readBigEndian(trailer + 24, 8);
    std::uint64_t tableEnd = bytes_.size() - trailerSize;
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 ||
        objectCount_ == 0 || top >= objectCount_ || tableOffset_ < sizeof(binaryMagic) ||
        tableOffset_ > tableEnd || objectCount_ > (tableEnd - tableOffset_) / offsetSize_) {
      return std::nullopt;
    }
    // Shared references may make a small file describe a huge tree; cap what it may expand to,
    // counted in the bytes the decoded values occupy.
    budget_ = decodeBudget(bytes_.size());
    if (!spend(sizeof(PlistValue))) {
      return std::nullopt;
    }
    PlistValue value;
    if (!readObject(top, 0, value)) {
      return std::nullopt;
    }
    return value;
  }

 private:
  bool spend(std::uint64_t cost) {
    if (cost > budget_) {
      return false;
    }
    budget_ -= cost;
    return true;
  }

  // The start of an object, checked to lie in the object area.
  std::optional<std::uint64_t> offsetOf(std::uint64_t object) const {
    if (object >= objectCount_) {
      return std::nullopt;
    }
    std::uint64_t offset = readBigEndian(bytes_.data() + tableOffset_ + object * offsetSize_, offsetSize_);
    if (offset < sizeof(binaryMagic) || offset >= tableOffset_) {
      return std::nullopt;
    }
    return offset;
  }

  // Whether `count` bytes from `at` lie before the offset table.
  bool fits(std::uint64_t at, std::uint64_t count) const {
    return at <= tableOffset_ && count <= tableOffset_ - at;
  }

  // The element count of a marker: its low nibble, or an integer object that follows.
  bool readCount(std::uint8_t marker, std::uint64_t& at, std::uint64_t& count) const {
    count = marker & 0x0F;
    if (count != 0x0F) {
      return true;
    }
    if (!fits(at, 1)) {
      return false;
    }
    std::uint8_t intMarker = bytes_[at++];
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) {
      return false;
    }
    std::uint64_t width = std::uint64_t{1} << (intMarker & 0x0F);
    if (!fits(at, width)) {
      return false;
    }
    count = readBigEndian(bytes_.data() + at, width);
    at += width;
    return true;
  }

  // Every object is paid for by the container slot it fills (or, for the top, by read), so the
  // slots are charged before they are made; strings and data charge their bytes.
  bool readObject(std::uint64_t object, int depth, PlistValue& out) {
    auto start = offsetOf(object);
    if (!start) {
      return false;
    }
    std::uint64_t at = *start;
    std::uint8_t marker = bytes_[at++];
    std::uint8_t low = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          out = PlistValue(marker == 0x09);
          return true;
        }
        return false;  // null and fill have no place in our values
      case 0x1: {
        if (low > 4) {
          return false;
        }
        std::uint64_t width = std::uint64_t{1} << low;
        if (!fits(at, width)) {
          return false;
        }
        // 16-byte integers hold values beyond 64 bits; like the XML reader we keep the low
        // 64 bits, so every integer reads as the int64 with the same bit pattern.
        std::uint64_t bits = width == 16 ? readBigEndian(bytes_.data() + at + 8, 8)
                                         : readBigEndian(bytes_.data() + at, width);
        out = PlistValue(static_cast<std::int64_t>(bits));
        return true;
      }
      case 0x2:
      case 0x3: {
        if ((marker >> 4) == 0x3 && marker != 0x33) {
          return false;
        }
        if (low != 2 && low != 3) {
          return false;
        }
        std::uint64_t width = std::uint64_t{1} << low;
        if (!fits(at, width)) {
          return false;
        }
        std::uint64_t bits = readBigEndian(bytes_.data() + at, width);
        double value = width == 4 ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)))
                                  : std::bit_cast<double>(bits);
        if ((marker >> 4) == 0x3) {
          out = PlistValue(PlistDate{value});
        } else {
          out = PlistValue(value);
        }
        return true;
      }
      case 0x4: {
        std::uint64_t count = 0;
        if (!readCount(marker, at, count) || !fits(at, count) || !spend(count)) {
          return false;
        }
        out = PlistValue(PlistData(bytes_.begin() + at, bytes_.begin() + at + count));
        return true;
      }
      case 0x5: {
        std::uint64_t count = 0;
        if (!readCount(marker, at, count) || !fits(at, count) || !spend(count)) {
          return false;
        }
        std::string text;
        text.reserve(count);
        for (std::uint64_t index = 0; index < count; ++index) {
          StringsFile::appendUtf8(text, bytes_[at + index]);  // the 8-bit form is Latin-1 beyond ASCII
        }
        out = PlistValue(std::move(text));
        return true;
      }
      case 0x6: {
        std::uint64_t count = 0;
        // Up to three bytes of UTF-8 for each unit.
        if (!readCount(marker, at, count) || count > std::numeric_limits<std::uint64_t>::max() / 3 ||
            !fits(at, count * 2) || !spend(count * 3)) {
          return false;
        }
        std::u16string units(count, u'\0');
        for (std::uint64_t index = 0; index < count; ++index) {
          units[index] = static_cast<char16_t>(readBigEndian(bytes_.data() + at + 2 * index, 2));
        }
        out = PlistValue(StringsFile::utf8FromUtf16(units));
        return true;
      }
      case 0x8: {
        // Keyed archives' references read as the dictionary form the XML format gives them.
        std::uint64_t width = std::uint64_t{low} + 1;
        if (width > 8 || !fits(at, width)) {
          return false;
        }
        PlistDictionary uid;
        uid.emplace("CF$UID", PlistValue(static_cast<std::int64_t>(readBigEndian(bytes_.data() + at, width))));
        out = PlistValue(std::move(uid));
        return true;
      }
      case 0xA:
      case 0xC: {
        if (depth >= maximumDepth) {
          return false;
        }
        std::uint64_t count = 0;
        if (!readCount(marker, at, count) || count > tableOffset_ / referenceSize_ ||
            !fits(at, count * referenceSize_) || !spend(count * sizeof(PlistValue))) {
          return false;
        }
        PlistArray items;
        items.reserve(count);
        for (std::uint64_t index = 0; index < count; ++index) {
          PlistValue item;
          if (!readObject(readBigEndian(bytes_.data() + at + index * referenceSize_, referenceSize_),
                          depth + 1, item)) {
            return false;
          }
          items.push_back(std::move(item));
        }
        out = PlistValue(std::move(items));
        return true;
      }
      case 0xD: {
        if (depth >= maximumDepth) {
          return false;
        }
        std::uint64_t count = 0;
        if (!readCount(marker, at, count) || count > tableOffset_ / (2 * referenceSize_) ||
            !fits(at, 2 * count * referenceSize_) || !spend(count * kDictionaryMemberCost)) {
          return false;
        }
        PlistDictionary members;
        for (std::uint64_t index = 0; index < count; ++index) {
          PlistValue key;
          PlistValue value;
          std::uint64_t keyAt = at + index * referenceSize_;
          std::uint64_t valueAt = at + (count + index) * referenceSize_;
          if (!readObject(readBigEndian(bytes_.data() + keyAt, referenceSize_), depth + 1, key) ||
              key.string() == nullptr ||
              !readObject(readBigEndian(bytes_.data() + valueAt, referenceSize_), depth + 1, value)) {
            return false;
          }
          members.insert_or_assign(std::move(*std::get_if<std::string>(&key.storage())), std::move(value));
        }
        out = PlistValue(std::move(members));
        return true;
      }
      default:
        return false;
    }
  }

  Bytes bytes_;
  std::uint64_t offsetSize_ = 0;
  std::uint64_t referenceSize_ = 0;
  std::uint64_t objectCount_ = 0;
  std::uint64_t tableOffset_ = 0;
  std::uint64_t budget_ = 0;
};

std::size_t bytesFor(std::uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFu) return 4;
  return 8;
}

class BinaryWriter {
 public:
  std::optional<PlistData> write(const PlistValue& root) {
    std::uint64_t count = 0;
    std::uint64_t payload = 0;
    if (!countObjects(root, 0, count, payload)) {
      return std::nullopt;
    }
    referenceSize_ = bytesFor(count);
    // The whole list is reserved once: a large data value is copied in a single time, never
    // again by the buffer growing past it. Each object adds at most a 10-byte marker, one
    // reference and one offset of 8 bytes; the header and trailer are 40.
    out_.reserve(payload + count * 26 + 40);
    out_.assign(std::begin(binaryMagic), std::end(binaryMagic));
    offsets_.reserve(count);
    std::uint64_t top = writeObject(root);
    std::uint64_t tableOffset = out_.size();
    std::size_t offsetSize = bytesFor(tableOffset);
    for (std::uint64_t offset : offsets_) {
      appendBigEndian(offset, offsetSize);
    }
    out_.insert(out_.end(), 6, 0);
    out_.push_back(static_cast<std::uint8_t>(offsetSize));
    out_.push_back(static_cast<std::uint8_t>(referenceSize_));
    appendBigEndian(offsets_.size(), 8);
    appendBigEndian(top, 8);
    appendBigEndian(tableOffset, 8);
    return std::move(out_);
  }

  static bool encodable(const PlistValue& value, std::uint64_t& count) {
    std::uint64_t payload = 0;
    return countObjects(value, 0, count, payload);
  }

 private:
  // Counts the objects and the bytes their contents take at most (a string as UTF-16).
  static bool countObjects(const PlistValue& value, int depth, std::uint64_t& count, std::uint64_t& payload) {
    ++count;
    if (const auto* date = value.date()) {
      // Not a number, an infinity or a date beyond the years 1 to 4001 has no written form that
      // reads back as itself (XML would write an empty date that reads as 2001): refuse it.
      return Dates::isRepresentable(*date);
    }
    if (const auto* items = value.array()) {
      if (depth >= maximumDepth) return false;
      for (const auto& item : *items) {
        if (!countObjects(item, depth + 1, count, payload)) return false;
      }
    } else if (const auto* members = value.dictionary()) {
      if (depth >= maximumDepth) return false;
      for (const auto& [key, member] : *members) {
        ++count;
        payload += 2 * key.size();
        if (!countObjects(member, depth + 1, count, payload)) return false;
      }
    } else if (const auto* bytes = value.data()) {
      payload += bytes->size();
    } else if (const auto* text = value.string()) {
      payload += 2 * text->size();
    }
    return true;
  }

  void appendBigEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t index = width; index-- > 0;) {
      out_.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
  }

  void appendMarker(std::uint8_t kind, std::uint64_t count) {
    if (count < 0x0F) {
      out_.push_back(static_cast<std::uint8_t>(kind | count));
      return;
    }
    out_.push_back(static_cast<std::uint8_t>(kind | 0x0F));
    std::size_t width = bytesFor(count);
    out_.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
    appendBigEndian(count, width);
  }

  std::uint64_t begin() {
    offsets_.push_back(out_.size());
    return offsets_.size() - 1;
  }

  std::uint64_t writeString(const std::string& text) {
    bool ascii = true;
    for (unsigned char c : text) {
      ascii = ascii && c < 0x80;
    }
    std::uint64_t index = begin();
    if (ascii) {
      appendMarker(0x50, text.size());
      out_.insert(out_.end(), text.begin(), text.end());
    } else {
      std::u16string units = StringsFile::utf16FromUtf8(text);
      appendMarker(0x60, units.size());
      for (char16_t unit : units) {
        appendBigEndian(unit, 2);
      }
    }
    return index;
  }

  std::uint64_t writeObject(const PlistValue& value) {
    return std::visit(
        [this](const auto& held) -> std::uint64_t {
          using T = std::decay_t<decltype(held)>;
          if constexpr (std::is_same_v<T, bool>) {
            std::uint64_t index = begin();
            out_.push_back(held ? 0x09 : 0x08);
            return index;
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            std::uint64_t index = begin();
            // Negative integers are always eight bytes; others take the smallest width.
            std::size_t width = held < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(held));
            out_.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
            appendBigEndian(static_cast<std::uint64_t>(held), width);
            return index;
          } else if constexpr (std::is_same_v<T, double>) {
            std::uint64_t index = begin();
            out_.push_back(0x23);
            appendBigEndian(std::bit_cast<std::uint64_t>(held), 8);
            return index;
          } else if constexpr (std::is_same_v<T, PlistDate>) {
            std::uint64_t index = begin();
            out_.push_back(0x33);
            appendBigEndian(std::bit_cast<std::uint64_t>(held.secondsSinceReferenceDate), 8);
            return index;
          } else if constexpr (std::is_same_v<T, std::string>) {
            return writeString(held);
          } else if constexpr (std::is_same_v<T, PlistData>) {
            std::uint64_t index = begin();
            appendMarker(0x40, held.size());
            out_.insert(out_.end(), held.begin(), held.end());
            return index;
          } else if constexpr (std::is_same_v<T, PlistArray>) {
            std::vector<std::uint64_t> references;
            references.reserve(held.size());
            for (const auto& item : held) {
              references.push_back(writeObject(item));
            }
            std::uint64_t index = begin();
            appendMarker(0xA0, references.size());
            for (std::uint64_t reference : references) {
              appendBigEndian(reference, referenceSize_);
            }
            return index;
          } else {
            std::vector<std::uint64_t> keys;
            std::vector<std::uint64_t> values;
            keys.reserve(held.size());
            values.reserve(held.size());
            for (const auto& [key, member] : held) {
              keys.push_back(writeString(key));
              values.push_back(writeObject(member));
            }
            std::uint64_t index = begin();
            appendMarker(0xD0, keys.size());
            for (std::uint64_t reference : keys) {
              appendBigEndian(reference, referenceSize_);
            }
            for (std::uint64_t reference : values) {
              appendBigEndian(reference, referenceSize_);
            }
            return index;
          }
        },
        value.storage());
  }

  PlistData out_;
  std::vector<std::uint64_t> offsets_;
  std::size_t referenceSize_ = 1;
};

// ---------------------------------------------------------------------------------------------
// XML form, through libplist. Its parser recurses per nested element, so nesting is measured
// here first; its tree then goes through the binary form, which carries every value exactly.

bool startsWith(Bytes bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

Bytes skipUtf8MarkAndSpace(Bytes bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    bytes = bytes.subspan(3);
  }
  while (!bytes.empty() && (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\r' || bytes[0] == '\n')) {
    bytes = bytes.subspan(1);
  }
  return bytes;
}

bool looksLikeXml(Bytes bytes) {
  Bytes start = skipUtf8MarkAndSpace(bytes);
  return startsWith(start, "<?xml") || startsWith(start, "<!DOCTYPE") || startsWith(start, "<plist") ||
         startsWith(start, "<!--");
}

// The deepest nesting of elements of any kind, or none when the markup does not even tokenize
// (an unterminated comment, CDATA section or tag). Counting every element bounds the library's
// recursion whatever it recurses on; the value depth is checked again on the decoded tree.
std::optional<int> xmlNesting(Bytes bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int depth = 0;
  int deepest = 0;
  std::size_t at = 0;
  auto skipPast = [&](std::string_view terminator) {
    std::size_t end = text.find(terminator, at);
    if (end == std::string_view::npos) {
      return false;
    }
    at = end + terminator.size();
    return true;
  };
  while ((at = text.find('<', at)) != std::string_view::npos) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at += 4;
      if (!skipPast("-->")) return std::nullopt;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      at += 9;
      if (!skipPast("]]>")) return std::nullopt;
      continue;
    }
    bool declaration = rest.starts_with("<?") || rest.starts_with("<!");
    bool closing = rest.starts_with("</");
    ++at;
    if (!skipPast(">")) return std::nullopt;
    bool selfClosing = text[at - 2] == '/';
    if (declaration) {
      continue;
    }
    if (closing) {
      depth = std::max(0, depth - 1);
    } else if (!selfClosing) {
      deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

struct PlistNode {
  plist_t node = nullptr;
  ~PlistNode() {
    if (node != nullptr) plist_free(node);
  }
};

std::optional<PlistValue> readXml(Bytes bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  // The plist element and a scalar leaf come on top of the containers.
  auto nesting = xmlNesting(bytes);
  if (!nesting || *nesting > maximumDepth + 2) {
    return std::nullopt;
  }
  PlistNode tree;
  plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                 &tree.node);
  if (tree.node == nullptr) {
    return std::nullopt;
  }
  char* binary = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(tree.node, &binary, &length);
  if (binary == nullptr) {
    return std::nullopt;
  }
  auto value = BinaryReader(Bytes(reinterpret_cast<const std::uint8_t*>(binary), length)).read();
  plist_to_bin_free(binary);
  return value;
}

std::optional<PlistData> writeXml(const PlistValue& value) {
  auto binary = BinaryWriter().write(value);
  if (!binary || binary->size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  PlistNode tree;
  plist_from_bin(reinterpret_cast<const char*>(binary->data()), static_cast<std::uint32_t>(binary->size()),
                 &tree.node);
  if (tree.node == nullptr) {
    return std::nullopt;
  }
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(tree.node, &xml, &length);
  if (xml == nullptr) {
    return std::nullopt;
  }
  PlistData out(reinterpret_cast<const std::uint8_t*>(xml), reinterpret_cast<const std::uint8_t*>(xml) + length);
  plist_to_xml_free(xml);
  return out;
}

// GCC 12 takes the moved value's variant storage for uninitialised where it inlines the move
// into the optional pair (a false positive inside <variant>, at -O2 only).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<std::pair<PlistValue, Format>> decodeDetecting(Bytes bytes) {
  if (bytes.empty()) {
    return std::nullopt;  // no bytes are no property list (though they are an empty strings file)
  }
  if (startsWith(bytes, "bplist")) {
    auto value = BinaryReader(bytes).read();
    if (!value) return std::nullopt;
    return std::pair{std::move(*value), Format::binary};
  }
  if (looksLikeXml(bytes)) {
    auto value = readXml(bytes);
    if (!value) return std::nullopt;
    return std::pair{std::move(*value), Format::xml};
  }
  auto value = StringsFile::parse(bytes);
  if (!value) return std::nullopt;
  return std::pair{std::move(*value), Format::text};
}
#pragma GCC diagnostic pop

}  // namespace

std::optional<PlistValue> decode(std::span<const std::uint8_t> bytes) {
  auto decoded = decodeDetecting(bytes);
  if (!decoded) {
    return std::nullopt;
  }
  return std::move(decoded->first);
}

std::optional<Format> detect(std::span<const std::uint8_t> bytes) {
  auto decoded = decodeDetecting(bytes);
  if (!decoded) {
    return std::nullopt;
  }
  return decoded->second;
}

bool encodable(const PlistValue& value) {
  std::uint64_t count = 0;
  return BinaryWriter::encodable(value, count);
}

std::optional<PlistData> encode(const PlistValue& value, Format format) {
  switch (format) {
    case Format::binary:
      return BinaryWriter().write(value);
    case Format::xml:
      return writeXml(value);
    case Format::text:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace PropertyList
}  // namespace platform
