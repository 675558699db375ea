#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The system's time-zone tables: where each zone's principal city lies, and the links from old
// names to zones. A lookup scans the raw text for the one line it needs; only the settings
// page parses the whole table.
namespace ZoneTable {

struct Place {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const Place&, const Place&) = default;
  std::size_t hash() const;
};

struct Zone {
  std::string identifier;
  Place place;
  friend bool operator==(const Zone&, const Zone&) = default;
  std::size_t hash() const;
};

inline constexpr std::string_view zoneTabPath = "/usr/share/zoneinfo/zone.tab";
inline constexpr std::string_view tzdataPath = "/usr/share/zoneinfo/tzdata.zi";

std::vector<Zone> parseZoneTab(std::string_view text);
// ISO 6709 as zone.tab writes it: +DDMM+DDDMM or +DDMMSS+DDDMMSS.
std::optional<Place> parseCoordinates(std::string_view text);

// The zone of an identifier, following one link of the compiled table when the identifier is
// only an alias; `loadLinks` is asked at most once, and only then.
std::optional<Zone> zone(std::string_view identifier, std::string_view zoneTab,
                         const std::function<std::optional<std::string>()>& loadLinks);
std::optional<Zone> lookup(std::string_view identifier, std::string_view zoneTab);
std::optional<std::string> linkTarget(std::string_view identifier, std::string_view tzdata);

std::string cityName(std::string_view identifier);
std::string label(std::string_view identifier);
std::string region(std::string_view identifier);
std::string regionName(std::string_view region);

}  // namespace ZoneTable
}  // namespace kivo
