#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

// One file-search answer.
struct FileIndexHit {
  std::string path;
  // The path after its last "/", or the whole path when it has none.
  std::string name;
  std::int64_t score = 0;
  // Character positions in `name` where the query characters matched, as the fuzzy matcher
  // reports them; empty for files listed by ending alone.
  std::vector<std::int64_t> matched;

  friend bool operator==(const FileIndexHit&, const FileIndexHit&) = default;
};

}  // namespace kivo
