/*
 * Builds a list of row actions, asks each for its symbol name and loads that symbol as an image.
 */
#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "core/files/RowAction.h"
#include "platform/graphics/SymbolImage.h"

namespace kivo {
namespace {

// Every symbol an action row names is one we have drawn: a missing drawing would leave the row's
// icon square empty.
template <std::size_t... I>
std::vector<RowAction> everyCase(std::index_sequence<I...>) {
  // Expands to one value-initialized action per variant alternative, so a new alternative is
  // covered without a change here.
  return {RowAction{std::variant_alternative_t<I, RowAction::Value>{}}...};
}

TEST(ActionSymbolTests, EveryActionsSymbolIsDrawn) {
  auto actions = everyCase(std::make_index_sequence<std::variant_size_v<RowAction::Value>>{});
  // The expansion above gives Primary and Rank just their default value, so their verbs and
  // directions are listed by hand. A new verb has to be added here to be checked.
  for (auto verb : {RowAction::Verb::open, RowAction::Verb::openSettings, RowAction::Verb::paste,
                    RowAction::Verb::insert, RowAction::Verb::choose, RowAction::Verb::start, RowAction::Verb::stop,
                    RowAction::Verb::copy, RowAction::Verb::run}) {
    actions.push_back(RowAction{RowAction::Primary{verb}});
  }
  for (auto direction : {ManualRanking::Direction::higher, ManualRanking::Direction::lower}) {
    actions.push_back(RowAction{RowAction::Rank{direction}});
  }
  for (const auto& action : actions) {
    auto name = action.symbolName();
    // An action may have no symbol, and then there is nothing to load.
    if (!name) continue;
    SCOPED_TRACE(*name);
    auto image = platform::SymbolImage::named(*name, {.pointSize = 14, .scale = 2});
    ASSERT_TRUE(image);
    EXPECT_GT(image->pixelWidth(), 0);
  }
}

}  // namespace
}  // namespace kivo
