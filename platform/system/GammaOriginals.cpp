/*
 * Records the first gamma table seen for each display key and mirrors the whole set to a property
 * list tagged with the session. keep() adds a table and rewrites the file, clear() empties both,
 * and leftBehind() reads an earlier run's file without touching tables_. As save() writes only the
 * tables of this run, leftBehind() has to be read before the first keep() replaces the file.
 */
#include "platform/system/GammaOriginals.h"

#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace platform {

namespace {

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "gamma");
  return logger;
}

// The floats are stored raw, in the machine's own byte order: 256 samples become 1024 bytes.
PlistData bytesOf(const std::vector<float>& samples) {
  PlistData data(samples.size() * sizeof(float));
  std::memcpy(data.data(), samples.data(), data.size());
  return data;
}

// Refuses data that is not whole floats (1026 bytes leave 2 over) or that has a sample outside 0
// to 1. Empty data passes as an empty vector, which leftBehind() turns away.
std::optional<std::vector<float>> samplesOf(const PlistValue* value) {
  if (value == nullptr || value->data() == nullptr || value->data()->size() % sizeof(float) != 0) return std::nullopt;
  std::vector<float> samples(value->data()->size() / sizeof(float));
  std::memcpy(samples.data(), value->data()->data(), value->data()->size());
  for (float s : samples) {
    if (!(s >= 0.0f && s <= 1.0f)) return std::nullopt;  // also rejects NaN
  }
  return samples;
}

}  // namespace

GammaOriginals::GammaOriginals(std::filesystem::path file, std::string session)
    : file_(std::move(file)), session_(std::move(session)) {}

std::optional<std::filesystem::path> GammaOriginals::defaultFile() {
  auto folder = Folders::runtime("dk.brenvald.kivo");
  if (!folder) return std::nullopt;
  return *folder / "gamma-originals.plist";
}

// The first table for a key wins. A later one may already be changed by us, so it leaves both
// memory and file as they are.
void GammaOriginals::keep(std::uint32_t key, const GammaChannels& original) {
  if (!tables_.try_emplace(key, original).second) return;
  save();
}

void GammaOriginals::clear() {
  tables_.clear();
  if (file_.empty()) return;
  // The error-code overload keeps remove() from throwing; a file that is already gone is no
  // problem.
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

// Writes all of tables_ each time. When encoding or writing fails, the originals are still held in
// memory.
void GammaOriginals::save() const {
  if (file_.empty()) return;
  PlistDictionary tables;
  for (auto& [key, table] : tables_) {
    tables.emplace(std::to_string(key), PlistDictionary{{"red", bytesOf(table.red)},
                                                         {"green", bytesOf(table.green)},
                                                         {"blue", bytesOf(table.blue)}});
  }
  PlistValue root(PlistDictionary{{"session", session_}, {"tables", std::move(tables)}});
  auto bytes = PropertyList::encode(root, PropertyList::Format::binary);
  if (!bytes) return;
  auto written = defaultFileManager().writeAtomically(file_, *bytes, 0600);
  if (!written) log().error("de oprindelige gammatabeller kunne ikke gemmes: " + written.error().message());
}

std::map<std::uint32_t, GammaChannels> GammaOriginals::leftBehind() const {
  std::map<std::uint32_t, GammaChannels> result;
  if (file_.empty()) return result;
  auto bytes = defaultFileManager().contents(file_);
  if (!bytes) return result;
  auto value = PropertyList::decode(*bytes);
  if (!value) {
    log().error("gammafilen kunne ikke læses og springes over");
    return result;
  }
  auto session = value->find("session");
  auto tables = value->find("tables");
  if (session == nullptr || session->string() == nullptr || *session->string() != session_ || tables == nullptr ||
      tables->dictionary() == nullptr) {
    return result;
  }
  // A bad entry is skipped by itself, so the other displays can still be restored.
  for (auto& [name, entry] : *tables->dictionary()) {
    char* end = nullptr;
    unsigned long key = std::strtoul(name.c_str(), &end, 10);
    // The whole name must be a number of at most 32 bits: "66" passes, "66x" stops at the x, and
    // an empty name leaves end where it began.
    if (end == name.c_str() || *end != '\0' || key > 0xFFFFFFFFul) continue;
    auto red = samplesOf(entry.find("red")), green = samplesOf(entry.find("green")), blue = samplesOf(entry.find("blue"));
    // The three channels must have one common length above zero; 256, 256 and 255 samples drop the
    // display.
    if (!red || !green || !blue || red->empty() || red->size() != green->size() || red->size() != blue->size()) continue;
    result.emplace(static_cast<std::uint32_t>(key), GammaChannels{*red, *green, *blue});
  }
  return result;
}

}  // namespace platform
