/*
 * Runs one sequence of adds, reads, updates and removals against whichever Keychain it is given,
 * so that both stores are held to the same statuses. Two small helpers convert between text and
 * the bytes a Keychain deals in.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/security/Keychain.h"

// Checks the tests of the Keychain's two stores share.
namespace platform::testing {

// A view and not a copy: the text must outlive the span. The length comes from the view, so zero
// bytes inside the text are kept.
inline std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string text(const platform::SecretBytes& data) { return std::string(data.begin(), data.end()); }

// What callers rely on from either store: items by service and account, the platform's
// statuses, and labels kept across updates.
inline void exerciseGenericPasswords(Keychain& keychain) {
  // The store must not yet hold these items: all three calls have to report a missing one.
  EXPECT_EQ(keychain.copyPassword("svc", "acct"), std::unexpected(Keychain::itemNotFound));
  EXPECT_EQ(keychain.updatePassword("svc", "acct", bytes("x")), Keychain::itemNotFound);
  EXPECT_EQ(keychain.removePassword("svc", "acct"), Keychain::itemNotFound);

  ASSERT_EQ(keychain.addPassword("svc", "acct", "A label", bytes("first")), Keychain::success);
  // The label is not part of what identifies an item, so another label is still a duplicate. The
  // read below shows that the first data stayed.
  EXPECT_EQ(keychain.addPassword("svc", "acct", "Other", bytes("again")), Keychain::duplicateItem);
  ASSERT_EQ(keychain.addPassword("svc", "other", "B", bytes("second")), Keychain::success);
  // The length is given because the data starts with a zero byte; taken as a C string it would be
  // empty.
  ASSERT_EQ(keychain.addPassword("svc2", "acct", "C", bytes(std::string_view("\0\xff\x01", 3))), Keychain::success);

  EXPECT_EQ(text(*keychain.copyPassword("svc", "acct")), "first");
  EXPECT_EQ(text(*keychain.copyPassword("svc", "other")), "second");
  EXPECT_EQ(text(*keychain.copyPassword("svc2", "acct")), std::string("\0\xff\x01", 3)) << "data is bytes, not text";

  ASSERT_EQ(keychain.updatePassword("svc", "acct", bytes("replaced")), Keychain::success);
  EXPECT_EQ(text(*keychain.copyPassword("svc", "acct")), "replaced");
  EXPECT_EQ(keychain.label("svc", "acct"), "A label") << "an update keeps the label";

  EXPECT_EQ(keychain.removePassword("svc", "acct"), Keychain::success);
  EXPECT_EQ(keychain.copyPassword("svc", "acct"), std::unexpected(Keychain::itemNotFound));
  EXPECT_EQ(text(*keychain.copyPassword("svc", "other")), "second");
  // Leaves the store without these items, so that a caller can add them again.
  keychain.removePassword("svc", "other");
  keychain.removePassword("svc2", "acct");
}

}  // namespace platform::testing
