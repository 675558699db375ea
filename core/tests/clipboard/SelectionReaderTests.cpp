/*
 * Checks how selected text and files are read from another app's accessibility tree. FakeApp holds
 * the tree in memory, and tests edit its attribute values and errors between readings. The read
 * helper runs SelectionReader::read on its own queue and waits for the result, so those edits
 * never overlap a reading. The tests cover text, file rows with nested locations, and an app that
 * stops answering.
 */
#include "core/clipboard/SelectionReader.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kivo::SelectionAccessibility;
namespace SelectionReader = kivo::SelectionReader;

// Another app's tree: nodes with attribute values, some of which fail with an error code.
class FakeApp final : public SelectionAccessibility {
 public:
  // An error set for a name wins over a value under the same name. The transparent comparator lets
  // a string_view be looked up without building a string.
  struct Node {
    std::map<std::string, Value, std::less<>> values;
    std::map<std::string, std::int32_t, std::less<>> errors;
  };
  // This must stay declared before app: members are initialised in declaration order, and app's
  // initialiser calls add(), which pushes into this vector.
  std::vector<std::shared_ptr<Node>> nodes;
  std::shared_ptr<Node> app = add();
  int timeouts = 0;
  // Counts attribute lookups, parameterized ones included, so a test can prove that a reading
  // stopped early.
  int questions = 0;

  std::shared_ptr<Node> add() {
    nodes.push_back(std::make_shared<Node>());
    return nodes.back();
  }
  static Element element(const std::shared_ptr<Node>& node) { return {node}; }
  static Value list(std::initializer_list<std::shared_ptr<Node>> items) {
    std::vector<Element> out;
    for (const auto& item : items) out.push_back(element(item));
    return {out};
  }

  Element application(pid_t) override { return element(app); }
  std::expected<Value, std::int32_t> attribute(const Element& e, std::string_view name) override {
    ++questions;
    // The cast holds because elements here are made by element(), which wraps a Node.
    const Node& node = *static_cast<const Node*>(e.node.get());
    if (auto error = node.errors.find(name); error != node.errors.end()) return std::unexpected(error->second);
    if (auto value = node.values.find(name); value != node.values.end()) return value->second;
    return std::unexpected(-25212);  // no value
  }
  std::expected<Value, std::int32_t> parameterizedAttribute(const Element& e, std::string_view name,
                                                            const Value&) override {
    // The parameter is ignored, so tests store the answer as an ordinary value under the
    // attribute's name.
    return attribute(e, name);
  }
  void setMessagingTimeout(const Element&, float seconds) override {
    EXPECT_FLOAT_EQ(seconds, 0.25f);
    ++timeouts;
  }
};

SelectionReader::Reading read(FakeApp& app, bool includeFiles) {
  SelectionReader::Reading reading;
  // The process id is arbitrary, as the fake returns the same application for any id. Capturing
  // locals by reference is fine because sync returns only after the block has run.
  SelectionReader::queue().sync([&] { reading = SelectionReader::read(app, 42, includeFiles); });
  return reading;
}

TEST(SelectionReader, ReadsSelectedTextDirectlyOrThroughTextMarkers) {
  FakeApp app;
  auto field = app.add();
  app.app->values["AXFocusedUIElement"] = {FakeApp::element(field)};
  field->values["AXSelectedText"] = {std::string("word")};
  EXPECT_EQ(read(app, false), (SelectionReader::Reading{"word", {}, std::nullopt}));
  EXPECT_EQ(read(app, true), (SelectionReader::Reading{"word", {}, std::nullopt}));
  EXPECT_GT(app.timeouts, 0);

  // An empty string counts as no selected text, so the reader goes on to the text marker range.
  field->values["AXSelectedText"] = {std::string()};
  field->values["AXSelectedTextMarkerRange"] = {SelectionAccessibility::Opaque{}};
  field->values["AXStringForTextMarkerRange"] = {std::string("marked")};
  EXPECT_EQ(read(app, false).text, "marked");

  FakeApp empty;
  // An app without a focused element gives an empty reading, not an error.
  EXPECT_EQ(read(empty, true), SelectionReader::Reading{});
}

TEST(SelectionReader, ReadsSelectedFilesInListOrder) {
  FakeApp app;
  auto list = app.add();
  auto first = app.add();
  auto second = app.add();
  auto web = app.add();
  app.app->values["AXFocusedUIElement"] = {FakeApp::element(list)};
  // The list offers both text and rows, so the two readings below show that files replace the text
  // when they are wanted, and that rows are ignored when they are not.
  list->values["AXSelectedText"] = {std::string("shown")};
  list->values["AXSelectedRows"] = FakeApp::list({first, second, web});
  // The file URL becomes a plain path, with %20 decoded to a space.
  first->values["AXURL"] = {SelectionAccessibility::Url{"file:///home/u/My%20File.txt"}};
  // The location sits on a cell two levels below the row.
  auto cell = app.add();
  auto inner = app.add();
  second->values["AXChildren"] = FakeApp::list({cell});
  cell->values["AXChildren"] = FakeApp::list({inner});
  inner->values["AXFilename"] = {std::string("/home/u/b.txt")};
  // A web URL is not a file location, so the reader must move on to AXFilename for this row.
  web->values["AXURL"] = {SelectionAccessibility::Url{"https://example.com"}};
  web->values["AXFilename"] = {std::string("/home/u/c.txt")};
  EXPECT_EQ(read(app, true), (SelectionReader::Reading{std::nullopt, {"/home/u/My File.txt", "/home/u/b.txt", "/home/u/c.txt"}, std::nullopt}));
  EXPECT_EQ(read(app, false), (SelectionReader::Reading{"shown", {}, std::nullopt}));

  // Three levels down is still found; four is too deep.
  auto third = app.add();
  auto deep = app.add();
  inner->values.erase("AXFilename");
  // From the row "second", cell is level one, inner two, third three and deep four.
  inner->values["AXChildren"] = FakeApp::list({third});
  third->values["AXFilename"] = {std::string("/home/u/third.txt")};
  EXPECT_EQ(read(app, true).paths.at(1), "/home/u/third.txt");
  third->values.erase("AXFilename");
  third->values["AXChildren"] = FakeApp::list({deep});
  deep->values["AXFilename"] = {std::string("/home/u/deep.txt")};
  // A row without a location within reach is left out, and the others keep their order.
  EXPECT_EQ(read(app, true).paths, (std::vector<std::string>{"/home/u/My File.txt", "/home/u/c.txt"}));
}

TEST(SelectionReader, AnAppThatDoesNotAnswerStopsTheReading) {
  FakeApp app;
  auto list = app.add();
  app.app->values["AXFocusedUIElement"] = {FakeApp::element(list)};
  list->values["AXSelectedText"] = {std::string("word")};
  list->errors["AXParent"] = SelectionReader::cannotComplete;
  // Looking for files asks for AXParent, and its failure ends the whole reading: even the
  // available text is dropped and the code is reported. The text-only reading below never reaches
  // that attribute.
  EXPECT_EQ(read(app, true), (SelectionReader::Reading{std::nullopt, {}, -25204}));
  EXPECT_EQ(read(app, false).text, "word");
  // Other errors only mean "no value".
  list->errors["AXParent"] = -25211;
  EXPECT_EQ(read(app, true).text, "word");

  FakeApp hung;
  hung.app->errors["AXFocusedUIElement"] = SelectionReader::cannotComplete;
  EXPECT_EQ(read(hung, false), (SelectionReader::Reading{std::nullopt, {}, -25204}));
  // One unanswered question must be the last, or each further one could cost another timeout.
  EXPECT_EQ(hung.questions, 1);
}

}  // namespace
