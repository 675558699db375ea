#pragma once

// Readable names for the folders of synced document containers, and paths inside them
// rewritten to start with that name. Linux keeps no such containers: the folder the map is
// built from does not exist here, so the refresh yields the empty map and paths pass through.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kivo {

struct ContainerNames {
  using Resolve = std::function<std::map<std::string, std::string>(const std::vector<std::string>& folders)>;

  static constexpr const char* folderSuffix = "/Library/Mobile Documents";
  static constexpr const char* abbreviatedPrefix = "~/Library/Mobile Documents/";

  std::map<std::string, std::string> names;

  ContainerNames() = default;
  // Known names win; the resolver is asked once, only for the visible folders not known yet.
  ContainerNames(const std::vector<std::string>& entries, const Resolve& resolve,
                 const std::map<std::string, std::string>& known);

  static const ContainerNames& none();
  // Lists the containers' folder under the home folder; the empty map when it cannot be listed.
  static ContainerNames refresh(const std::string& home, const Resolve& resolve, const ContainerNames& current);
  // For a path with the home folder written "~".
  std::string displayPath(const std::string& path) const;

  friend bool operator==(const ContainerNames&, const ContainerNames&) = default;
};

}  // namespace kivo
