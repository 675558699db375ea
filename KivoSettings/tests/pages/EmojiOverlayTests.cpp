#include "KivoSettings/pages/EmojiOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

// Kivo with emoji on; it keeps its old prefix when the file search prefix (";") is asked for.
struct EmojiFixture : testing::PageWindowFixture {
  std::string stored = ":";
  bool answers = true;
  EmojiFixture() {
    answer([this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (!answers) return std::nullopt;
      if (message == Message::setEmojiPrefix && request.emojiPrefix != ";") stored = *request.emojiPrefix;
      SettingsReply reply;
      reply.isEnabled = true;
      reply.emojiPrefix = stored;
      return reply;
    });
  }
  // Types into the prefix field as a person does: Tab to it (which selects its text), the
  // characters, then Return.
  void typePrefix(const std::string& text) {
    ASSERT_TRUE(tabTo("kivo.emojiOverlay.prefix"));
    auto& field = static_cast<EmojiOverlay*>(window->featurePage(KivoModule::emoji))->prefixField();
    field.selectText();
    // One key press per character, whole UTF-8 sequences at a time.
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      window->sendEvent(platform::Event::keyDown(0, text.substr(i, n)));
      i += n;
    }
    key(platform::KeyCode::returnKey, "\r");
  }
};

TEST(EmojiOverlayTests, TypedPrefixesAreCheckedSentAndExplained) {
  struct Case {
    std::string typed;
    std::optional<std::string> sent;
    std::string shown;
    std::string note;
  };
  const std::string typedPaths = "Typed paths are off while this prefix is on.";
  const std::vector<Case> cases = {
      {"a", std::nullopt, "a", EmojiOverlay::notSavedNote},
      {"7", std::nullopt, "7", EmojiOverlay::notSavedNote},
      {"!!", std::nullopt, "!!", EmojiOverlay::notSavedNote},
      {"   ", std::nullopt, "   ", EmojiOverlay::notSavedNote},
      {":", std::nullopt, ":", EmojiOverlay::defaultNote},
      {" ! ", "!", "!", EmojiOverlay::defaultNote},
      {";", ";", "!", EmojiOverlay::takenNote},
      {"/", "/", "/", typedPaths},
      {".", ".", ".", "File extension filtering is off while this prefix is on."},
      {"\u00e6", std::nullopt, "\u00e6", EmojiOverlay::notSavedNote},
  };
  EmojiFixture f;
  auto* page = f.open<EmojiOverlay>(KivoModule::emoji);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->prefixNote().stringValue(), EmojiOverlay::defaultNote);
  for (const auto& c : cases) {
    f.channel->sent.clear();
    f.typePrefix(c.typed);
    auto sent = f.requestsOf(Message::setEmojiPrefix);
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u) << c.typed;
      EXPECT_EQ(sent[0].emojiPrefix, c.sent) << c.typed;
    } else {
      EXPECT_TRUE(sent.empty()) << c.typed;
    }
    EXPECT_EQ(page->prefixField().stringValue(), c.shown) << c.typed;
    EXPECT_EQ(page->prefixNote().stringValue(), c.note) << c.typed;
    // Back to a plain prefix for the next case, as Kivo reports it.
    page->apply(std::optional<std::string>(f.stored));
  }
  f.render("emoji-page-typical");
}

TEST(EmojiOverlayTests, AReplyWithoutAPrefixDisablesTheFieldAndKeepsTheLastOne) {
  EmojiFixture f;
  f.stored = "/";
  auto* page = f.open<EmojiOverlay>(KivoModule::emoji);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->prefixField().isEnabled());
  EXPECT_EQ(page->prefixNote().stringValue(), "Typed paths are off while this prefix is on.");
  page->apply(std::optional<SettingsReply>{}, false);
  EXPECT_FALSE(page->prefixField().isEnabled());
  EXPECT_EQ(page->prefixField().stringValue(), "/");
  f.render("emoji-page-unanswered");

  // Done commits what is being typed before the page goes, and a missing answer leaves the
  // page on the prefix Kivo last reported.
  page->apply(std::optional<std::string>("/"));
  f.answers = false;
  f.channel->sent.clear();
  page->prefixField().selectText();
  f.window->sendEvent(platform::Event::keyDown(0, "#"));
  page->doneTapped();
  EXPECT_EQ(f.requestsOf(Message::setEmojiPrefix).size(), 1u);
  EXPECT_EQ(page->prefix(), "/");
}

// The note wraps beside the prefix field, in at most two lines, and never runs under it.
TEST(EmojiOverlayTests, TheNoteWrapsBesideTheField) {
  EmojiFixture f;
  auto* page = f.open<EmojiOverlay>(KivoModule::emoji);
  ASSERT_NE(page, nullptr);
  auto inWindow = [](platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); };
  auto& note = page->prefixNote();
  auto& field = page->prefixField();
  EXPECT_EQ(note.stringValue(), EmojiOverlay::defaultNote);
  EXPECT_EQ(note.wrappedLineCount(), 2) << "the default note needs two lines beside a 60-point field";
  platform::Rect text = inWindow(note);
  platform::Rect box = inWindow(field);
  EXPECT_LE(text.maxX(), box.minX() - 4) << "the note stops before the field";
  // The row's width less the insets, the field and the gap.
  EXPECT_DOUBLE_EQ(note.preferredMaxLayoutWidth(), page->sectionWidth() - 28 - 60 - 4);
  EXPECT_NEAR(text.height(), 2 * platform::Font::system(11).metrics().lineHeight(), 1);
  // A message longer than two lines is cut at the second.
  note.setStringValue(std::string(
      "Not saved: use one character that is not a letter or a number. Letters and numbers start an ordinary search, "
      "and so do spaces, tabs and every other kind of white space, which would never reach the emoji."));
  f.window->layoutIfNeeded();
  EXPECT_GT(note.wrappedLineCount(), 2);
  EXPECT_NEAR(inWindow(note).height(), 2 * platform::Font::system(11).metrics().lineHeight(), 1);
  note.setStringValue(EmojiOverlay::defaultNote);
  f.window->layoutIfNeeded();
  f.render("emoji-page-note-beside-the-field");
}

}  // namespace
}  // namespace kivo
