#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ipc/MessagePortClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr Shortcut controlSpace{49, Shortcut::control};
constexpr Shortcut altSpace{49, Shortcut::option};  // openbox shows its window menu on it

// The built Kivo on an X server with openbox, whose own key bindings hold Alt+Space. The test
// is the settings program: it asks over Kivo's real bridge, as KivoSettings does, to make the
// launcher's shortcut a chord that openbox holds.
class X11LauncherShortcutTests : public ::testing::Test {
 protected:
  void SetUp() override {
    auto prepared = kivo.prepare("kivo-launcher-shortcut");
    ASSERT_TRUE(prepared.empty()) << prepared;
    kivo.useOwnBundle();
    kivo.storeSettings("<key>shortcutKeyCode</key><integer>49</integer>"
                       "<key>shortcutModifiers</key><integer>4096</integer>");
    auto started = kivo.start();
    ASSERT_TRUE(started.empty()) << started;
  }
  void TearDown() override { kivo.stop(); }



  // The launcher's chord as Kivo's defaults file holds it, read as another program would.
  std::optional<Shortcut> storedShortcut() {
    auto bytes = testing::KivoOnX11::read(kivo.home / ".config/dk.brenvald.kivo.plist");
    auto decoded = platform::PropertyList::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!decoded) return std::nullopt;
    const auto* values = decoded->dictionary();
    if (values == nullptr) return std::nullopt;
    auto integer = [&](const char* key) -> std::optional<std::uint32_t> {
      auto found = values->find(key);
      if (found == values->end() || !found->second.integer()) return std::nullopt;
      return static_cast<std::uint32_t>(*found->second.integer());
    };
    auto keyCode = integer("shortcutKeyCode"), modifiers = integer("shortcutModifiers");
    if (!keyCode || !modifiers) return std::nullopt;
    return Shortcut{*keyCode, *modifiers};
  }

  testing::KivoOnX11 kivo;
};

// Recording Alt+Space under openbox once made it the launcher's chord although the X server
// refused it: nothing summoned the panel any more, until the defaults file was edited by hand.
// A refused chord is a failure: Kivo answers that it is taken, keeps Control-Space, stored and
// working.
TEST_F(X11LauncherShortcutTests, AChordAnotherProgramHoldsIsRefusedAndTheWorkingOneKept) {
  ASSERT_TRUE(kivo.openSettingsProgram()) << "the settings program did not open\n" << kivo.log();
  // The panel may be on screen from opening the settings: it goes, so that the chord shows it anew.
  if (kivo.panelShown()) {
    (void)kivo.key("Escape");
    ASSERT_TRUE(kivo.waitFor([&] { return !kivo.panelShown(); }, 20s));
  }

  // As the settings program records a chord: Kivo's keys are let go, the chord is applied, and
  // the keys are taken again.
  ASSERT_TRUE(kivo.ask(SettingsBridge::Message::suspendHotKey));
  SettingsRequest request;
  request.shortcut = altSpace;
  auto reply = kivo.ask(SettingsBridge::Message::applyShortcut, request);
  ASSERT_TRUE(kivo.ask(SettingsBridge::Message::resumeHotKey));
  ASSERT_TRUE(reply) << kivo.log();
  EXPECT_EQ(reply->registered, false);
  EXPECT_EQ(reply->isTaken, true) << "the settings program shows the chord as taken";
  EXPECT_EQ(reply->shortcut, controlSpace) << "the reply names the chord Kivo kept";
  EXPECT_EQ(storedShortcut(), controlSpace);

  auto state = kivo.ask(SettingsBridge::Message::state);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->shortcut, controlSpace);
  EXPECT_EQ(state->isTaken, false) << "the chord in force is Kivo's";

  ASSERT_TRUE(kivo.key("ctrl+space"));
  EXPECT_TRUE(kivo.waitFor([&] { return kivo.panelShown(); }, 20s)) << "Control-Space still shows the panel\n" << kivo.log();

  // A chord nobody holds is taken and kept, as before.
  request.shortcut = Shortcut{40, Shortcut::control | Shortcut::option};  // Control-Alt-K
  auto free = kivo.ask(SettingsBridge::Message::applyShortcut, request);
  ASSERT_TRUE(free);
  EXPECT_EQ(free->registered, true);
  EXPECT_EQ(free->isTaken, false);
  EXPECT_EQ(storedShortcut(), request.shortcut);
}

}  // namespace
}  // namespace kivo
