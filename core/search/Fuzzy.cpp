#include "core/search/Fuzzy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/foundation/TextServices.h"

namespace kivo::Fuzzy {
namespace {

inline std::int64_t bonus(bool wordStart) { return wordStart ? wordStartBonus : plainBonus; }

}  // namespace

void Workspace::prepare(std::size_t m, std::size_t n) {
  // The scorer reads a row only inside the bounds it wrote it within, so what the buffers held
  // before does not matter: they only grow.
  if (previous.size() < n) {
    previous = std::vector<std::int64_t>(n, impossible);
    current = std::vector<std::int64_t>(n, impossible);
  }
  if (origin.size() < m * n) {
    origin = std::vector<std::int32_t>(m * n, -1);
  }
}

void Workspace::prepareRows(std::size_t n) {
  if (previous.size() < n) {
    previous = std::vector<std::int64_t>(n, impossible);
    current = std::vector<std::int64_t>(n, impossible);
  }
}

std::vector<Character> foldQuery(std::string_view query) {
  std::vector<Character> folded;
  for (const auto& character : platform::TextServices::graphemeClusters(query)) {
    if (platform::TextServices::isWhiteSpace(platform::TextServices::firstScalar(character))) {
      continue;
    }
    folded.push_back(Haystack::fold(character));
  }
  return folded;
}

namespace {

// The best placement's score, its positions written to `positions` (m of them). With
// `withPositions` false only the score is wanted: no back-pointers are kept.
// `wordStart` is anything that tells by index whether a word starts there (flags as bools or bytes).
template <bool withPositions = true, typename Equal, typename Starts = std::span<const bool>>
[[gnu::always_inline]] inline std::optional<std::int64_t> placeWith(std::size_t m, std::size_t n, Starts wordStart,
                                      Workspace& workspace, Equal equal, int* positions,
                                      std::int64_t atLeast = impossible) {
  if (m == 0 || m > n) {
    return std::nullopt;
  }
  // The earliest and the latest place of each query character in any placement. Most texts of
  // a catalog do not hold the query's characters in order at all; the greedy pass that finds the
  // earliest places finds that out before the table is filled, and gives the same answer.
  std::array<std::size_t, 64> localBounds;
  std::unique_ptr<std::size_t[]> heapBounds;
  std::size_t* bounds = localBounds.data();
  if (2 * m > localBounds.size()) {
    heapBounds = std::make_unique<std::size_t[]>(2 * m);
    bounds = heapBounds.get();
  }
  std::size_t* first = bounds;
  std::size_t* last = bounds + m;
  // Every place skipped before the last character costs its penalty, whatever the placement, so
  // no placement scores more than word starts in one adjacent run ending at the last character's
  // place. A caller that needs a higher score is told only that the text cannot reach it, once
  // the earliest places say so: the first character is not looked for past where it could.
  const auto count = static_cast<std::int64_t>(m);
  const std::int64_t highest = wordStartBonus * count + adjacencyBonus * (count - 1);
  std::size_t firstEnd = n;
  if constexpr (!withPositions) {
    if (atLeast > highest - skipPenalty * static_cast<std::int64_t>(n)) {
      firstEnd = atLeast > highest ? 0 : static_cast<std::size_t>((highest - atLeast) / skipPenalty) + 1;
    }
  }
  for (std::size_t k = 0;; ++k) {
    if (k == firstEnd) {
      return firstEnd == n ? std::nullopt : std::optional<std::int64_t>(atLeast - 1);
    }
    if (equal(0, k)) {
      first[0] = k;
      break;
    }
  }
  for (std::size_t i = 1, k = first[0] + 1; i < m; ++k) {
    if (k == n) {
      return std::nullopt;
    }
    if (equal(i, k)) {
      first[i] = k;
      ++i;
    }
  }
  if constexpr (!withPositions) {
    const std::int64_t bound = highest - skipPenalty * (static_cast<std::int64_t>(first[m - 1]) - (count - 1));
    if (bound < atLeast) {
      return bound;
    }
  }
  // One character needs no table: each later place scores less by its penalty, so only a word
  // start a few places on can beat the earliest place, and the earliest of equal scores is kept.
  if (m == 1) {
    std::size_t at = first[0];
    std::int64_t best = bonus(wordStart[at]) - skipPenalty * static_cast<std::int64_t>(at);
    for (std::size_t k = at + 1; k < n && wordStartBonus - skipPenalty * static_cast<std::int64_t>(k) > best; ++k) {
      if (wordStart[k] && equal(0, k)) {
        best = wordStartBonus - skipPenalty * static_cast<std::int64_t>(k);
        at = k;
      }
    }
    if constexpr (withPositions) {
      positions[0] = static_cast<int>(at);
    }
    return best;
  }
  // The latest places, found backwards, lie at or after the earliest ones: the scan for each
  // character stops at its earliest place at the latest. A text that changes under the scans (the
  // bytes of a mapped file that shrinks turn to zeros) may no longer match there, and its place
  // then stays the earliest: the rows below are filled only between these bounds, inside the text.
  for (std::size_t i = m, k = n; i > 0;) {
    --k;
    if (k == first[i - 1] || equal(i - 1, k)) {
      last[--i] = k;
    }
  }
  // Only the cells between those places are filled: a cell before them is never reached, and
  // one after them never leads to a whole placement, so it cannot change a cell that does. The
  // rows are read only inside the bounds they were filled within.
  if constexpr (withPositions) {
    workspace.prepare(m, n);
  } else {
    workspace.prepareRows(n);
  }
  // The rows swap roles by pointer as each query character is done; the workspace's vectors
  // then swap once if the last row ended up in `current`.
  std::int64_t* previous = workspace.previous.data();
  std::int64_t* current = workspace.current.data();
  std::int32_t* origin = workspace.origin.data();
  for (std::size_t k = first[0]; k <= last[0]; ++k) {
    previous[k] = equal(0, k) ? bonus(wordStart[k]) - skipPenalty * static_cast<std::int64_t>(k) : impossible;
    if constexpr (withPositions) {
      origin[k] = -1;
    }
  }
  for (std::size_t i = 1; i < m; ++i) {
    std::size_t low = first[i - 1];
    std::size_t high = last[i - 1];
    auto earlier = [&](std::size_t j) { return j >= low && j <= high ? previous[j] : impossible; };
    std::int64_t runningBest = impossible;
    std::int32_t runningOrigin = -1;
    std::int32_t* originRow = withPositions ? origin + i * n : nullptr;
    auto fold = [&](std::size_t j) {
      std::int64_t before = earlier(j);
      if (before > impossible) {
        std::int64_t value = before + skipPenalty * static_cast<std::int64_t>(j);
        if (runningOrigin < 0 || value > runningBest) {
          runningBest = value;
          runningOrigin = static_cast<std::int32_t>(j);
        }
      }
    };
    for (std::size_t j = low; j + 1 < first[i]; ++j) {
      fold(j);
    }
    for (std::size_t k = first[i]; k <= last[i]; ++k) {
      fold(k - 1);
      std::int64_t score = impossible;
      std::int32_t from = -1;
      if (equal(i, k)) {
        if (runningOrigin >= 0) {
          score = runningBest - skipPenalty * (static_cast<std::int64_t>(k) - 1) + bonus(wordStart[k]);
          from = runningOrigin;
        }
        std::int64_t before = earlier(k - 1);
        if (before > impossible) {
          std::int64_t adjacent = before + bonus(wordStart[k]) + adjacencyBonus;
          if (adjacent > score) {
            score = adjacent;
            from = static_cast<std::int32_t>(k - 1);
          }
        }
      }
      current[k] = score;
      if constexpr (withPositions) {
        originRow[k] = from;
      }
    }
    std::swap(previous, current);
  }
  if (previous != workspace.previous.data()) {
    std::swap(workspace.previous, workspace.current);
  }
  std::int64_t best = impossible;
  std::size_t end = 0;
  for (std::size_t k = first[m - 1]; k <= last[m - 1]; ++k) {
    if (previous[k] > best) {
      best = previous[k];
      end = k;
    }
  }
  if (best <= impossible) {
    return std::nullopt;
  }
  if constexpr (withPositions) {
    auto at = static_cast<std::int32_t>(end);
    for (std::size_t i = m; i-- > 0;) {
      positions[i] = at;
      at = origin[i * n + static_cast<std::size_t>(at)];
    }
  }
  return best;
}

template <bool withPositions = true, typename Equal>
Match matchWith(std::size_t m, std::size_t n, std::span<const bool> wordStart, Workspace& workspace, Equal equal,
                std::int64_t atLeast = impossible) {
  if constexpr (!withPositions) {
    std::optional<std::int64_t> best = placeWith<false>(m, n, wordStart, workspace, equal, nullptr, atLeast);
    if (!best) {
      return {};
    }
    return Match{*best, std::vector<int>{}};
  }
  // The positions are placed on the stack first, so that a text that does not match costs no
  // allocation.
  std::array<int, 64> local;
  std::unique_ptr<int[]> heap;
  int* positions = local.data();
  if (m > local.size()) {
    heap = std::make_unique<int[]>(m);
    positions = heap.get();
  }
  std::optional<std::int64_t> best = placeWith<true>(m, n, wordStart, workspace, equal, positions);
  if (!best) {
    return {};
  }
  return Match{*best, std::vector<int>(positions, positions + m)};
}

}  // namespace

Match match(std::span<const Character> query, std::span<const Character> folded, std::span<const bool> wordStart,
            Workspace& workspace) {
  return matchWith(query.size(), folded.size(), wordStart, workspace,
                   [&](std::size_t i, std::size_t k) { return folded[k] == query[i]; });
}

namespace {

// `queryBytes` and `queryMask` are the query's ASCII bytes and their mask. Equal characters have
// equal bytes, and an ASCII byte names its character: only two non-ASCII characters need their
// text compared. `place` gets the text's length, its word starts and that comparison of query
// character i with text character k; a text that cannot hold the query gives `none` unread.
template <typename Result, typename Place>
Result onPrepared(std::span<const Character> query, const std::uint8_t* queryBytes, std::uint64_t queryMask,
                  const Haystack& haystack, Result none, Place place) {
  if (query.empty() || query.size() > haystack.size()) {
    return none;
  }
  // A query character whose byte the text lacks matches nowhere: the text is not read at all.
  if ((queryMask & ~haystack.byteMask()) != 0) {
    return none;
  }
  auto bytes = haystack.bytes();
  auto equal = [&](std::size_t i, std::size_t k) {
    if (bytes[k] != queryBytes[i]) {
      return false;
    }
    return queryBytes[i] != 255 || haystack.character(k) == query[i];
  };
  return place(haystack.size(), haystack.wordStart(), equal);
}

Match matchPrepared(std::span<const Character> query, const std::uint8_t* queryBytes, std::uint64_t queryMask,
                    const Haystack& haystack, Workspace& workspace, bool withPositions) {
  return onPrepared(query, queryBytes, queryMask, haystack, Match{},
                    [&](std::size_t n, std::span<const bool> wordStart, const auto& equal) {
                      return withPositions ? matchWith<true>(query.size(), n, wordStart, workspace, equal)
                                           : matchWith<false>(query.size(), n, wordStart, workspace, equal);
                    });
}

Match matchHaystack(std::span<const Character> query, const Haystack& haystack, Workspace& workspace,
                   bool withPositions) {
  if (query.empty() || query.size() > haystack.size()) {
    return {};
  }
  std::array<std::uint8_t, 64> localBytes{};
  std::unique_ptr<std::uint8_t[]> heapBytes;
  std::uint8_t* queryBytes = localBytes.data();
  if (query.size() > localBytes.size()) {
    heapBytes = std::make_unique<std::uint8_t[]>(query.size());
    queryBytes = heapBytes.get();
  }
  std::uint64_t queryMask = 0;
  for (std::size_t i = 0; i < query.size(); ++i) {
    queryBytes[i] = Haystack::asciiByte(query[i]);
    queryMask |= Haystack::byteBit(queryBytes[i]);
  }
  return matchPrepared(query, queryBytes, queryMask, haystack, workspace, withPositions);
}

}  // namespace

std::optional<std::int64_t> placeBytes(std::span<const std::uint8_t> query, std::span<const std::uint8_t> text,
                                       std::span<const bool> wordStart, Workspace& workspace, std::span<int> positions) {
  if (positions.size() < query.size() || wordStart.size() < text.size()) {
    return std::nullopt;
  }
  // A query character outside ASCII has the byte 255, which no ASCII text holds.
  return placeWith<true>(query.size(), text.size(), wordStart, workspace,
                         [&](std::size_t i, std::size_t k) { return text[k] == query[i] && query[i] != 255; },
                         positions.data());
}

std::optional<std::int64_t> placeBytes(std::span<const std::uint8_t> query, std::span<const std::uint8_t> text,
                                       std::span<const std::uint8_t> wordStartFlags, Workspace& workspace,
                                       std::span<int> positions) {
  if (positions.size() < query.size() || wordStartFlags.size() < text.size()) {
    return std::nullopt;
  }
  // The text's 255s stand for characters outside ASCII, which no ASCII query byte equals.
  return placeWith<true>(query.size(), text.size(), wordStartFlags, workspace,
                         [&](std::size_t i, std::size_t k) { return text[k] == query[i] && query[i] != 255; },
                         positions.data());
}

PreparedQuery::PreparedQuery(std::span<const Character> query) : characters_(query) {
  bytes_.reserve(query.size());
  for (const Character& character : query) {
    bytes_.push_back(Haystack::asciiByte(character));
    mask_ |= Haystack::byteBit(bytes_.back());
  }
}

std::int64_t bestScore(const PreparedQuery& query, const Haystack& haystack, Workspace& workspace,
                       std::int64_t atLeast) {
  const std::size_t m = query.characters().size();
  return onPrepared(query.characters(), query.bytes().data(), query.mask(), haystack, impossible,
                    [&](std::size_t n, std::span<const bool> wordStart, const auto& equal) {
                      auto found = placeWith<false>(m, n, wordStart, workspace, equal, nullptr, atLeast);
                      return found ? *found : impossible;
                    });
}

std::int64_t bestScore(const PreparedQuery& query, std::span<const std::uint8_t> bytes,
                       std::span<const bool> wordStart, Workspace& workspace, std::int64_t atLeast) {
  const std::size_t m = query.characters().size();
  const std::size_t n = bytes.size();
  if (m == 0 || m > n || wordStart.size() < n) {
    return impossible;
  }
  const std::uint8_t* text = bytes.data();
  const std::uint8_t* queryBytes = query.bytes().data();
  auto found = placeWith<false>(m, n, wordStart, workspace,
                                [&](std::size_t i, std::size_t k) { return text[k] == queryBytes[i]; }, nullptr,
                                atLeast);
  return found ? *found : impossible;
}

std::optional<std::int64_t> score(const PreparedQuery& query, const Haystack& haystack, Workspace& workspace,
                                  std::int64_t atLeast) {
  std::int64_t found = bestScore(query, haystack, workspace, atLeast);
  if (found <= impossible) {
    return std::nullopt;
  }
  return found;
}

Match match(std::span<const Character> query, const Haystack& haystack, Workspace& workspace) {
  return matchHaystack(query, haystack, workspace, true);
}

std::optional<std::int64_t> score(std::span<const Character> query, const Haystack& haystack, Workspace& workspace) {
  auto found = matchHaystack(query, haystack, workspace, false);
  if (!found.matched()) {
    return std::nullopt;
  }
  return found.score;
}

std::optional<std::int64_t> matchBytes(std::span<std::int64_t> scratch, std::size_t n,
                                       std::span<const std::uint8_t> query, std::span<const std::uint8_t> haystack,
                                       std::span<const bool> wordStart) {
  std::size_t m = query.size();
  if (m == 0 || n == 0 || m > n || scratch.size() < 2 * n || haystack.size() < n || wordStart.size() < n) {
    return std::nullopt;
  }
  const std::uint8_t* text = haystack.data();
  // The earliest and latest place of each query byte in any placement, found with the C
  // library's vectorised byte search: most names of a listing do not hold the query at all, and
  // the forward pass says so before a single cell is scored. As in the character scorer, only the
  // cells between those places can lie on a whole placement, so they are the only ones filled.
  std::array<std::size_t, 64> localBounds;
  std::unique_ptr<std::size_t[]> heapBounds;
  std::size_t* first = localBounds.data();
  if (2 * m > localBounds.size()) {
    heapBounds = std::make_unique<std::size_t[]>(2 * m);
    first = heapBounds.get();
  }
  std::size_t* last = first + m;
  for (std::size_t i = 0, from = 0; i < m; ++i) {
    const void* hit = from < n ? std::memchr(text + from, query[i], n - from) : nullptr;
    if (hit == nullptr) {
      return std::nullopt;
    }
    first[i] = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - text);
    from = first[i] + 1;
  }
  for (std::size_t i = m, end = n; i-- > 0;) {
    // A placement exists, so every byte is found at or after its earliest place.
    const void* hit = memrchr(text, query[i], end);
    last[i] = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - text);
    end = last[i];
  }
  std::int64_t* previous = scratch.data();
  std::int64_t* current = scratch.data() + n;
  for (std::size_t k = first[0]; k <= last[0]; ++k) {
    previous[k] = text[k] == query[0] ? bonus(wordStart[k]) - skipPenalty * static_cast<std::int64_t>(k) : impossible;
  }
  for (std::size_t i = 1; i < m; ++i) {
    std::size_t low = first[i - 1];
    std::size_t high = last[i - 1];
    std::uint8_t wanted = query[i];
    std::int64_t runningBest = impossible;
    auto fold = [&](std::size_t j) {
      if (j >= low && j <= high && previous[j] > impossible) {
        runningBest = std::max(runningBest, previous[j] + skipPenalty * static_cast<std::int64_t>(j));
      }
    };
    for (std::size_t j = low; j + 1 < first[i]; ++j) {
      fold(j);
    }
    for (std::size_t k = first[i]; k <= last[i]; ++k) {
      fold(k - 1);
      std::int64_t score = impossible;
      if (text[k] == wanted) {
        if (runningBest > impossible) {
          score = runningBest - skipPenalty * (static_cast<std::int64_t>(k) - 1) + bonus(wordStart[k]);
        }
        std::size_t j = k - 1;
        if (j >= low && j <= high && previous[j] > impossible) {
          score = std::max(score, previous[j] + bonus(wordStart[k]) + adjacencyBonus);
        }
      }
      current[k] = score;
    }
    std::swap(previous, current);
  }
  std::int64_t best = impossible;
  for (std::size_t k = first[m - 1]; k <= last[m - 1]; ++k) {
    best = std::max(best, previous[k]);
  }
  if (best <= impossible) {
    return std::nullopt;
  }
  return best;
}

std::optional<std::int64_t> matchBytes(std::span<const std::uint8_t> query, const Haystack& haystack) {
  std::uint64_t queryMask = 0;
  for (std::uint8_t byte : query) {
    queryMask |= Haystack::byteBit(byte);
  }
  if ((queryMask & ~haystack.byteMask()) != 0) {
    return std::nullopt;
  }
  std::size_t n = haystack.size();
  std::array<std::int64_t, 128> local;
  std::unique_ptr<std::int64_t[]> heap;
  std::span<std::int64_t> scratch(local);
  if (2 * n > local.size()) {
    heap = std::make_unique<std::int64_t[]>(2 * n);
    scratch = std::span<std::int64_t>(heap.get(), 2 * n);
  }
  return matchBytes(scratch, n, query, haystack.bytes(), haystack.wordStart());
}

}  // namespace kivo::Fuzzy
