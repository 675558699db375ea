/*
 * Checks key derivation, message codes, AES-GCM sealing and key comparison, first against
 * published vectors and then by round trips. The vectors pin the exact bytes, which a round trip
 * cannot do: an error made alike in sealing and opening would cancel out. Small helpers turn
 * literals into byte vectors and keys. The last test hides libcrypto in a child process and
 * reports through its exit code, so the other tests keep their library.
 */
#include "platform/security/Crypto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/testing/AsRoot.h"
#include "platform/foundation/tests/HiddenLibrary.h"
#include "platform/security/Keychain.h"

namespace {

using platform::SymmetricKey;
using platform::Crypto::Bytes;
using platform::Crypto::Failure;
namespace AesGcm = platform::Crypto::AesGcm;

// Reads two digits for a byte, so "0b0c" gives 0x0b and 0x0c. A lone last digit is dropped, and a
// pair that does not start with a hex digit makes std::stoi throw.
Bytes hex(std::string_view text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The bytes must not be empty: fromBytes then gives no key, and the optional is dereferenced here
// without a check.
SymmetricKey key(const Bytes& bytes) { return *SymmetricKey::fromBytes(bytes); }

// The 42 bytes asked for are more than one SHA-256 output, so the expansion has to run a second
// round and cut it: 32 + 10.
TEST(Crypto, HkdfMatchesTheReferenceVector) {
  // RFC 5869, test case 1.
  auto derived = platform::Crypto::hkdfSha256(key(Bytes(22, 0x0b)), hex("000102030405060708090a0b0c"),
                                              hex("f0f1f2f3f4f5f6f7f8f9"), 42);
  ASSERT_TRUE(derived);
  Bytes okm(derived->bytes().begin(), derived->bytes().end());
  EXPECT_EQ(okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
  // The key is usable here, so it is the length of zero that must be refused; a SymmetricKey
  // cannot be empty.
  EXPECT_FALSE(platform::Crypto::hkdfSha256(key(Bytes(32, 1)), {}, {}, 0));
}

// The key has four bytes, which shows that HMAC takes a key far shorter than the hash.
TEST(Crypto, HmacMatchesTheReferenceVector) {
  // RFC 4231, test case 2.
  auto code = platform::Crypto::hmacSha256(ascii("what do ya want for nothing?"), key(ascii("Jefe")));
  ASSERT_TRUE(code);
  EXPECT_EQ(Bytes(code->begin(), code->end()),
            hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(Crypto, GcmOpensTheReferenceCombinedForm) {
  // NIST GCM test case 14: zero key, zero nonce, one zero block.
  Bytes combined = hex("000000000000000000000000");
  // After the 12 bytes of nonce come 16 of ciphertext and 16 of tag, 44 in all, which is the order
  // open() has to split them in.
  for (auto b : hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")) combined.push_back(b);
  auto plain = AesGcm::open(combined, key(Bytes(32, 0)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, Bytes(16, 0));
}

TEST(Crypto, SealedBytesOpenOnlyUnchangedAndUnderTheirKey) {
  auto sealingKey = *SymmetricKey::random();
  // The empty text matters: its box is nonce and tag alone, and opening it must give an empty
  // result rather than a failure.
  for (const Bytes& plain : {Bytes{}, ascii("hemmelig tekst"), Bytes(1000, 0xAA)}) {
    auto box = AesGcm::seal(plain, sealingKey);
    ASSERT_TRUE(box);
    auto combined = box->combined();
    ASSERT_TRUE(combined);
    // The 28 bytes are a 12-byte nonce and a 16-byte tag. GCM adds no padding, so the three texts
    // give 28, 42 and 1028 bytes.
    ASSERT_EQ(combined->size(), plain.size() + 28);
    EXPECT_EQ(AesGcm::open(*combined, sealingKey), plain);

    // Any changed bit, nonce, ciphertext or tag, fails authentication; it never yields garbage.
    for (std::size_t i = 0; i < combined->size(); i += (combined->size() > 64 ? 37 : 1)) {
      // A fresh copy each time, so that exactly one bit differs from the sealed form. The boxes of
      // 28 and 42 bytes are tried at every byte; the one of 1028 at every 37th, from 0 to 999,
      // which leaves the tag to the shorter ones.
      Bytes changed = *combined;
      changed[i] ^= 0x01;
      EXPECT_EQ(AesGcm::open(changed, sealingKey), std::unexpected(Failure::authenticationFailure)) << i;
    }
    EXPECT_EQ(AesGcm::open(*combined, *SymmetricKey::random()), std::unexpected(Failure::authenticationFailure));
  }
  // Text and key are the same both times, so only the nonce can make the results differ. Using a
  // nonce twice under one key breaks GCM's protection.
  auto first = AesGcm::seal(ascii("x"), sealingKey)->combined();
  auto second = AesGcm::seal(ascii("x"), sealingKey)->combined();
  EXPECT_NE(first, second) << "every seal takes a fresh nonce";
  // One byte less than nonce and tag need, so the size is reported and not a failed
  // authentication.
  EXPECT_EQ(AesGcm::open(Bytes(27, 0), sealingKey), std::unexpected(Failure::incorrectParameterSize));
  // SymmetricKey accepts five bytes, as it accepts any size but zero; it is the cipher that must
  // insist on 16, 24 or 32.
  EXPECT_FALSE(AesGcm::seal(ascii("x"), key(Bytes(5, 1))));
}

TEST(Crypto, KeysCompareByValueAndComeFromTheRandomSource) {
  auto a = *SymmetricKey::random();
  auto b = *SymmetricKey::random();
  EXPECT_EQ(a.bitCount(), 256u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, *SymmetricKey::fromBytes(a.bytes()));
  Bytes lastChanged(a.bytes().begin(), a.bytes().end());
  // The change is in the last byte, which a comparison that stopped too soon would miss.
  lastChanged.back() ^= 0x80;
  EXPECT_NE(a, key(lastChanged));
  EXPECT_NE(a, key(Bytes(a.bytes().begin(), a.bytes().end() - 1)));  // a prefix is another key
  EXPECT_FALSE(SymmetricKey::fromBytes({}));
  EXPECT_EQ(platform::Crypto::randomBytes(12)->size(), 12u);
}

// A machine without OpenSSL's library: every call answers its own failure, nothing crashes, and
// the Keychain's file store refuses rather than keeping items it could not name.
TEST(Crypto, WithoutTheLibraryEveryCallFailsAsItSaysAndTheFileKeychainIsNotAvailable) {
  if (!platform::testing::runsAsRoot()) return;
  if (!platform::testing::canHideLibraries()) {
    GTEST_SKIP() << "this machine allows no private mount namespaces";
  }
  auto folder = std::filesystem::temp_directory_path() / ("kivo-nocrypto-" + std::to_string(::getpid()));
  // In this style the child runs the test program anew instead of continuing a fork of it, so a
  // libcrypto that earlier tests loaded is not already in its memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends with 0 when all the answers were right, 1 when one was wrong and 2 when the
  // library could not be hidden. Its error output must also contain the logged message. Hiding
  // comes before the first call that would look the library up.
  EXPECT_EXIT(
      {
        if (!platform::testing::hideLibrary("libcrypto.so.3")) std::_Exit(2);
        auto sealing = key(Bytes(32, 7));
        auto keychain = platform::makeFileKeychain(folder / "keychain");
        bool ok = !platform::Crypto::randomBytes(16) && !SymmetricKey::random() &&
                  AesGcm::sealCombined(ascii("clip"), sealing) == std::unexpected(Failure::underlyingFailure) &&
                  AesGcm::open(Bytes(40, 1), sealing) == std::unexpected(Failure::underlyingFailure) &&
                  // A wrong key size is still told apart from the missing library.
                  AesGcm::seal(ascii("clip"), key(Bytes(5, 1))).error() == Failure::incorrectKeySize &&
                  platform::Crypto::hkdfSha256(sealing, {}, {}, 32).error() == Failure::underlyingFailure &&
                  platform::Crypto::hmacSha256(ascii("clip"), sealing).error() == Failure::underlyingFailure &&
                  keychain->addPassword("svc", "acct", "L", ascii("secret")) == platform::Keychain::notAvailable &&
                  keychain->copyPassword("svc", "acct") == std::unexpected(platform::Keychain::notAvailable) &&
                  sealing == key(Bytes(32, 7)) && !(sealing == key(Bytes(32, 8)));
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Biblioteket libcrypto.so.3 kunne ikke indlæses");
  std::filesystem::remove_all(folder);
}

}  // namespace
