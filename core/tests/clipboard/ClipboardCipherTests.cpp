/*
 * Seals and opens clipboard bytes under small fixed keys and checks that a changed bit, a short
 * input or another master key is refused. Digests are checked the same way: they repeat for one
 * key and one kind, and differ once either changes. The last step rebuilds a digest by hand from
 * HKDF and HMAC, which pins the derivation and not just its properties.
 */
#include "core/clipboard/ClipboardCipher.h"

#include <gtest/gtest.h>

#include "platform/security/Crypto.h"

namespace {

using namespace kivo;
using Bytes = ClipboardCipher::Bytes;

platform::SymmetricKey keyOf(std::uint8_t fill) { return *platform::SymmetricKey::fromBytes(Bytes(32, fill)); }

TEST(ClipboardCipher, FormatConstantsAreFixed) {
  // The salt and the info strings feed the key derivation, so a changed length would mean other
  // keys, under which stored clips neither open nor match their digests.
  EXPECT_EQ(ClipboardCipher::salt.size(), 28u);
  EXPECT_EQ(ClipboardCipher::sealingInfo.size(), 4u);
  EXPECT_EQ(ClipboardCipher::namingInfo.size(), 4u);
  EXPECT_NE(ClipboardCipher::sealingInfo, ClipboardCipher::namingInfo);
}

TEST(ClipboardCipher, SealsUnderItsOwnKeyAndOpensOnlyAuthenticBytes) {
  ClipboardCipher cipher(keyOf(1));
  auto empty = cipher.seal({});
  ASSERT_TRUE(empty);
  // AES-GCM adds a 12-byte nonce and a 16-byte tag, so n bytes seal to n + 28 and nothing seals to
  // 28.
  EXPECT_EQ(empty->size(), 28u);
  EXPECT_EQ(cipher.open(*empty), Bytes{});

  Bytes plain = {'k', 'l', 'i', 'p'};
  auto a = *cipher.seal(plain);
  auto b = *cipher.seal(plain);
  EXPECT_NE(a, b);
  EXPECT_EQ(cipher.open(a), plain);
  EXPECT_EQ(cipher.open(b), plain);
  // Four bytes seal to 32, so this tries 256 single-bit changes across nonce, ciphertext and tag.
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes changed = a;
      changed[i] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_EQ(cipher.open(changed).error().kind, ClipboardStoreFailure::Case::opening);
    }
  }
  // One byte less than nonce and tag together, so the size is refused before there is anything to
  // authenticate.
  EXPECT_EQ(cipher.open(Bytes(27, 0)).error(),
            ClipboardStoreFailure::opening(static_cast<int>(platform::Crypto::Failure::incorrectParameterSize)));
  EXPECT_FALSE(ClipboardCipher(keyOf(2)).open(a)) << "another master key opens nothing";
  EXPECT_FALSE(platform::Crypto::AesGcm::open(a, keyOf(1))) << "the master key itself does not seal";
}

TEST(ClipboardCipher, DigestsAreStablePerKeyAndSeparateKinds) {
  Bytes identity = {'x', 'y'};
  auto first = *ClipboardCipher(keyOf(1)).digest(ClipKind::text, identity);
  EXPECT_EQ(first, *ClipboardCipher(keyOf(1)).digest(ClipKind::text, identity));
  EXPECT_NE(first, *ClipboardCipher(keyOf(2)).digest(ClipKind::text, identity));
  EXPECT_NE(first, *ClipboardCipher(keyOf(1)).digest(ClipKind::url, identity));

  // The digest of an empty text identity is the HMAC of the single byte 0 under the naming key.
  auto naming = platform::Crypto::hkdfSha256(
      keyOf(1),
      std::span(reinterpret_cast<const std::uint8_t*>(ClipboardCipher::salt.data()), ClipboardCipher::salt.size()),
      std::span(reinterpret_cast<const std::uint8_t*>(ClipboardCipher::namingInfo.data()), 4), 32);
  Bytes zero = {0};
  EXPECT_EQ(*ClipboardCipher(keyOf(1)).digest(ClipKind::text, {}), *platform::Crypto::hmacSha256(zero, *naming));
}

}  // namespace
