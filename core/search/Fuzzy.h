#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/search/Haystack.h"

namespace kivo {

// The fuzzy matcher: the folded query's characters must appear in a haystack in order; a
// dynamic-programming scorer finds the best placement, rewarding word starts and runs of
// adjacent matches and charging for every character skipped.
namespace Fuzzy {

inline constexpr std::int64_t wordStartBonus = 22;
inline constexpr std::int64_t plainBonus = 4;
inline constexpr std::int64_t adjacencyBonus = 18;
inline constexpr std::int64_t skipPenalty = 2;
// Marks a cell no placement reaches; any value at or below it means no placement.
inline constexpr std::int64_t impossible = -(std::int64_t{1} << 61);

// The scorer's buffers, kept between calls so that repeated scoring does not allocate. One
// caller at a time; a ranking call makes its own and passes it to every match it runs.
class Workspace final {
 public:
  // Makes room for a query of m characters against a haystack of n: the buffers only grow.
  void prepare(std::size_t m, std::size_t n);
  // The same for a score alone, which keeps no back-pointers.
  void prepareRows(std::size_t n);

  std::vector<std::int64_t> previous;
  std::vector<std::int64_t> current;
  std::vector<std::int32_t> origin;  // m·n back-pointers, indexed i·n + k
};

struct Match {
  std::int64_t score = 0;
  // One haystack position per query character, ascending; none when nothing was placed.
  std::optional<std::vector<int>> positions;

  bool matched() const { return positions.has_value(); }
  friend bool operator==(const Match&, const Match&) = default;
};

// The query as the scorer sees it: white-space characters dropped, every other character folded
// with Haystack::fold. Words are not split: "vs code" is the one sequence "vscode".
std::vector<Character> foldQuery(std::string_view query);

Match match(std::span<const Character> query, std::span<const Character> folded, std::span<const bool> wordStart,
            Workspace& workspace);
// The same on a haystack, using its bytes to compare ASCII characters without touching text.
Match match(std::span<const Character> query, const Haystack& haystack, Workspace& workspace);
// The score of that match alone, for callers that place characters only for the few they keep.
std::optional<std::int64_t> score(std::span<const Character> query, const Haystack& haystack, Workspace& workspace);

// `match` for a text whose every character is one ASCII byte (no CR LF): `text` holds its folded
// bytes and `query` the query characters' bytes (Haystack::asciiByte). The same score and
// positions as `match` on that text's haystack; the positions go to `positions` (one per query
// byte), so that nothing is allocated once the workspace has grown. None when nothing is placed.
std::optional<std::int64_t> placeBytes(std::span<const std::uint8_t> query, std::span<const std::uint8_t> text,
                                       std::span<const bool> wordStart, Workspace& workspace, std::span<int> positions);
// The same on a haystack's bytes as the file index keeps them: one byte per character (255 for
// one outside ASCII, which no query byte matches) and a flag byte per character, non-zero where a
// word starts. For an ASCII query these give the score and positions of `match` on the haystack.
std::optional<std::int64_t> placeBytes(std::span<const std::uint8_t> query, std::span<const std::uint8_t> text,
                                       std::span<const std::uint8_t> wordStartFlags, Workspace& workspace,
                                       std::span<int> positions);

// A query made ready once for scoring against many texts: its characters (which it does not own:
// they must outlive it) with their ASCII bytes and byte mask.
class PreparedQuery final {
 public:
  explicit PreparedQuery(std::span<const Character> query);
  std::span<const Character> characters() const { return characters_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t mask() const { return mask_; }
  // Whether every character is its own ASCII byte (none is 255).
  bool ascii() const { return (mask_ & Haystack::byteBit(255)) == 0; }

 private:
  std::span<const Character> characters_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t mask_ = 0;
};
// score() with the query's bytes made once, not on every call. A caller that can use only scores
// of at least `atLeast` gets, for a text that cannot reach that, some score below `atLeast` rather
// than the exact one, whether or not the text holds the query: such texts are turned away as soon
// as the earliest places of the query's characters tell.
std::optional<std::int64_t> score(const PreparedQuery& query, const Haystack& haystack, Workspace& workspace,
                                  std::int64_t atLeast = impossible);
// The same with `impossible` standing for no placement: a ranking calls it for every text of a
// catalog, and a plain integer comes back in a register where an optional goes through memory.
std::int64_t bestScore(const PreparedQuery& query, const Haystack& haystack, Workspace& workspace,
                       std::int64_t atLeast = impossible);

// bestScore on a text's folded bytes and word-start flags as a haystack keeps them, for a query
// whose every character is its own ASCII byte (PreparedQuery::ascii): such a query character
// equals a text character exactly when their bytes are equal, so the characters' text is not read.
std::int64_t bestScore(const PreparedQuery& query, std::span<const std::uint8_t> bytes,
                       std::span<const bool> wordStart, Workspace& workspace, std::int64_t atLeast = impossible);

// The same score on byte forms without positions: `scratch` holds at least 2·n integers, n is
// the haystack length. None when nothing is placed, the query is empty or n is 0.
std::optional<std::int64_t> matchBytes(std::span<std::int64_t> scratch, std::size_t n,
                                       std::span<const std::uint8_t> query, std::span<const std::uint8_t> haystack,
                                       std::span<const bool> wordStart);
// matchBytes with the scratch rows on the stack for haystacks of up to 64 characters.
std::optional<std::int64_t> matchBytes(std::span<const std::uint8_t> query, const Haystack& haystack);

}  // namespace Fuzzy
}  // namespace kivo
