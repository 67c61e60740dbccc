#include "crypto/storedvalue.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "crypto/des.h"
#include "crypto/storedvaluekeys.h"

namespace HARBIX_TEST_FILE {

namespace {

bool IsHex(const std::string& s, bool upper) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f')))) return false;
  return true;
}

// Removes any installed key provider when a test ends.
class StoredValue : public ::testing::Test {
 protected:
  void TearDown() override { SetStoredValueKeyProvider(nullptr); }
};

std::string Decrypt(const std::string& hex) {
  std::vector<char> out(hex.size() / 2 + 1, 'X');
  EXPECT_EQ(DecryptString(hex.c_str(), out.data()), 1);
  return std::string(out.data(), hex.size() / 2);
}

}  // namespace

TEST_F(StoredValue, HexDesFormRoundTripsAndRefusesLongValues) {
  std::string empty = EncodeHexPassword("");
  EXPECT_EQ(empty.size(), 32u);
  EXPECT_TRUE(IsHex(empty, false));
  EXPECT_EQ(DecodeHexPassword(empty), "");

  std::string sixteen = "0123456789abcdef";
  std::string encoded = EncodeHexPassword(sixteen);
  EXPECT_EQ(DecodeHexPassword(encoded), sixteen);

  // The format: two separate DES blocks under the stored-value key, Vnc order.
  std::vector<BYTE> key = DefaultStoredValueKey(StoredValueKeyId::HexDes);
  DesKeySchedule schedule = DesSetKey(key.data(), KeyBitOrder::Vnc);
  BYTE block[16] = {'r', 'o', 'o', 't'};
  DesEncryptBlock(schedule, block, block);
  DesEncryptBlock(schedule, block + 8, block + 8);
  std::string expected;
  for (BYTE b : block) expected += StrFormat("%02x", b);
  EXPECT_EQ(EncodeHexPassword("root"), expected);

  // Upper-case digits decode like lower-case ones.
  std::string upper = encoded;
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(DecodeHexPassword(upper), sixteen);

  // A value that does not fit is refused, not stored cut.
  std::string out = "kept", error;
  EXPECT_FALSE(EncodeHexPassword(sixteen + "X", out, &error));
  EXPECT_EQ(out, "kept");
  EXPECT_NE(error.find("17 characters"), std::string::npos);
  EXPECT_EQ(EncodeHexPassword(sixteen + "X"), "");

  // The two blocks are enciphered separately: equal halves, equal hex halves.
  std::string twice = EncodeHexPassword("abcdefghabcdefgh");
  EXPECT_EQ(twice.substr(0, 16), twice.substr(16));
}

TEST_F(StoredValue, HexDesDecoderFailureIsCheckable) {
  for (const std::string& bad : {std::string(), std::string(31, 'a'), std::string(33, 'a')}) {
    EXPECT_EQ(DecodeHexPassword(bad), "[Error]") << bad.size();
    std::string out = "untouched", error;
    EXPECT_FALSE(DecodeHexPassword(bad, out, &error));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(error, "The stored value has " + std::to_string(bad.size()) + " characters instead of 32 hex digits");
  }
  std::string out, error;
  EXPECT_FALSE(DecodeHexPassword(std::string(30, 'a') + "zz", out, &error));
  EXPECT_EQ(DecodeHexPassword(std::string(30, 'a') + "zz"), "[Error]");
  EXPECT_TRUE(DecodeHexPassword(EncodeHexPassword("root"), out, &error));
  EXPECT_EQ(out, "root");
}

TEST_F(StoredValue, CryptedValueFormLengthsAndPrefixRules) {
  EXPECT_EQ(EncodeCryptedString(""), "");
  std::string fifteen = EncodeCryptedString(std::string(15, 'p'));
  EXPECT_EQ(fifteen.size(), 15u + 32u);
  EXPECT_EQ(fifteen.substr(0, 15), "{CRYPTED_VALUE}");
  EXPECT_TRUE(IsHex(fifteen.substr(15), true));
  EXPECT_EQ(EncodeCryptedString(std::string(16, 'p')).size(), 15u + 64u);
  EXPECT_EQ(DecodeCryptedString(fifteen), std::string(15, 'p'));

  // Already encoded: unchanged. The prefix in other case is encoded again,
  // while the decoder treats it as encoded.
  EXPECT_EQ(EncodeCryptedString(fifteen), fifteen);
  std::string lower = "{crypted_value}" + fifteen.substr(15);
  EXPECT_NE(EncodeCryptedString(lower), lower);
  EXPECT_TRUE(IsCryptedValue(lower));
  EXPECT_EQ(DecodeCryptedString(lower), std::string(15, 'p'));

  // Wrong hex length: the empty text; the value decoder leaves out untouched.
  EXPECT_EQ(DecodeCryptedString("{CRYPTED_VALUE}" + std::string(20, 'A')), "");
  EXPECT_EQ(DecodeCryptedString("{CRYPTED_VALUE}"), "");
  std::string out = "untouched";
  EXPECT_EQ(DecodeCryptedValue("{CRYPTED_VALUE}0123", out, nullptr), 0);
  EXPECT_EQ(out, "untouched");

  // No prefix, or too short: the text as it is.
  EXPECT_EQ(DecodeCryptedString("plain password"), "plain password");
  EXPECT_EQ(DecodeCryptedString("{CRYPTED_VALUE"), "{CRYPTED_VALUE");
  EXPECT_FALSE(IsCryptedValue("{CRYPTED_VALUE"));

  // Half a cipher block at the end (16 hex digits too many) is dropped.
  std::string oddBlocks = EncodeCryptedString("secret") + "0123456789ABCDEF";
  EXPECT_EQ(DecodeCryptedString(oddBlocks), "secret");

  // An explicit key.
  BYTE key[32];
  for (int i = 0; i < 32; ++i) key[i] = BYTE(i);
  std::string withKey;
  EncodeCryptedValue("abc", withKey, key);
  EXPECT_NE(withKey, EncodeCryptedString("abc"));
  EXPECT_EQ(DecodeCryptedValue(withKey, out, key), 1);
  EXPECT_EQ(out, "abc");
}

TEST_F(StoredValue, CryptedValueIsAes256CbcWithZeroIv) {
  // The format peers read: AES-256-CBC, zero IV, the text and its zero byte
  // padded with zeros, upper-case hex.
  std::vector<BYTE> key = DefaultStoredValueKey(StoredValueKeyId::CryptedValue);
  ASSERT_EQ(key.size(), 32u);
  BYTE plain[32] = "sixteen chars!!!";
  BYTE iv[16] = {};
  BYTE expected[48];
  int n = 0, m = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, expected, &n, plain, 32);
  EVP_EncryptFinal_ex(ctx, expected + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  ASSERT_EQ(n + m, 32);
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += StrFormat("%02X", expected[i]);
  EXPECT_EQ(EncodeCryptedString("sixteen chars!!!"), "{CRYPTED_VALUE}" + hex);
}

TEST_F(StoredValue, StringCipherFormLengthsAndDecoding) {
  char out[64];
  EXPECT_EQ(EncryptString("", out), 1);
  EXPECT_EQ(std::strlen(out), 16u);
  EncryptString("1234567", out);
  EXPECT_EQ(std::strlen(out), 16u);
  EncryptString("12345678", out);
  EXPECT_EQ(std::strlen(out), 32u);
  EXPECT_TRUE(IsHex(out, true));

  // Round trip restores the padded bytes, the terminating zero included.
  std::string clear = Decrypt(out);
  EXPECT_EQ(clear, std::string("12345678") + std::string(8, '\0'));

  // Empty: 1, nothing written. 17 digits: the first 16 decoded. 24: refused.
  char untouched[4] = "abc";
  EXPECT_EQ(DecryptString("", untouched), 1);
  EXPECT_STREQ(untouched, "abc");
  std::string sixteen = EncryptString(std::string_view("pw"));
  EXPECT_EQ(Decrypt(sixteen + "F").substr(0, 3), std::string("pw\0", 3));
  EXPECT_EQ(DecryptString(std::string(24, 'A').c_str(), untouched), 0);
  EXPECT_STREQ(untouched, "abc");

  std::string text = "kept";
  EXPECT_FALSE(DecryptString(std::string_view(std::string(24, 'A')), text));
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(DecryptString(std::string_view(EncryptString(std::string_view("wifi key"))), text));
  EXPECT_EQ(text, "wifi key");
}

TEST_F(StoredValue, KeysComeFromTheProviderWithBuiltInDefaults) {
  std::string hexDefault = EncodeHexPassword("root");
  std::string cryptedDefault = EncodeCryptedString("root");
  std::string cipherDefault = EncryptString(std::string_view("root"));
  CVNCPassword vnc;
  std::string vncDefault;
  vnc.Encode("root", vncDefault);

  // A provider that answers nothing, or a key of the wrong size, keeps the
  // defaults.
  SetStoredValueKeyProvider([](StoredValueKeyId, std::string*) { return std::optional<std::vector<BYTE>>(); });
  EXPECT_EQ(EncodeHexPassword("root"), hexDefault);
  SetStoredValueKeyProvider(
      [](StoredValueKeyId, std::string*) { return std::optional<std::vector<BYTE>>(std::vector<BYTE>(3)); });
  EXPECT_EQ(EncodeCryptedString("root"), cryptedDefault);

  // Configured keys change every form, and decoding follows them.
  SetStoredValueKeyProvider([](StoredValueKeyId id, std::string*) {
    return std::optional<std::vector<BYTE>>(std::vector<BYTE>(StoredValueKeySize(id), 0x11));
  });
  std::string hexOther = EncodeHexPassword("root");
  EXPECT_NE(hexOther, hexDefault);
  EXPECT_EQ(DecodeHexPassword(hexOther), "root");
  std::string cryptedOther = EncodeCryptedString("root");
  EXPECT_NE(cryptedOther, cryptedDefault);
  EXPECT_EQ(DecodeCryptedString(cryptedOther), "root");
  EXPECT_NE(EncryptString(std::string_view("root")), cipherDefault);
  std::string vncOther;
  vnc.Encode("root", vncOther);
  EXPECT_NE(vncOther, vncDefault);

  SetStoredValueKeyProvider(nullptr);
  EXPECT_EQ(EncodeHexPassword("root"), hexDefault);
  EXPECT_EQ(GetStoredValueKey(StoredValueKeyId::StringCipher),
            std::vector<BYTE>(std::begin("QP7X_WORMLAND_88VT_DRUQ3"), std::end("QP7X_WORMLAND_88VT_DRUQ3") - 1));
}

// A provider that cannot read a key (a store the user may not reach) makes
// every form that uses that key fail with the provider's text: none encodes
// or decodes with the built-in key, and the other keys work on.
TEST_F(StoredValue, AKeyTheProviderCannotReadFailsEveryFormThatUsesIt) {
  const std::string hexStored = EncodeHexPassword("root");
  const std::string cryptedStored = EncodeCryptedString("root");
  const std::string cipherStored = EncryptString(std::string_view("root"));
  for (StoredValueKeyId refused : {StoredValueKeyId::HexDes, StoredValueKeyId::CryptedValue,
                                   StoredValueKeyId::StringCipher, StoredValueKeyId::VncPasswordFile}) {
    SCOPED_TRACE(static_cast<int>(refused));
    SetStoredValueKeyProvider([refused](StoredValueKeyId id, std::string* error) {
      if (id == refused) *error = "key " + std::to_string(static_cast<int>(id)) + " refused";
      return std::optional<std::vector<BYTE>>();
    });
    const std::string why = "key " + std::to_string(static_cast<int>(refused)) + " refused";
    std::vector<BYTE> key{1};
    std::string error;
    EXPECT_FALSE(GetStoredValueKey(refused, key, &error));
    EXPECT_EQ(key, std::vector<BYTE>{1});
    EXPECT_EQ(error, why);
    EXPECT_TRUE(GetStoredValueKey(refused).empty());

    const bool hex = refused == StoredValueKeyId::HexDes, crypted = refused == StoredValueKeyId::CryptedValue,
               cipher = refused == StoredValueKeyId::StringCipher, vnc = refused == StoredValueKeyId::VncPasswordFile;
    std::string out = "untouched";
    error.clear();
    EXPECT_EQ(EncodeHexPassword("root", out, &error), hex ? FALSE : TRUE);
    EXPECT_EQ(DecodeHexPassword(hexStored, out, &error), hex ? FALSE : TRUE);
    EXPECT_EQ(EncodeHexPassword("root").empty(), hex);
    EXPECT_EQ(DecodeHexPassword(hexStored), hex ? kHexPasswordError : "root");

    EXPECT_EQ(EncodeCryptedString("root", out, &error), crypted ? FALSE : TRUE);
    EXPECT_EQ(DecodeCryptedString(cryptedStored, out, &error), crypted ? FALSE : TRUE);
    EXPECT_EQ(EncodeCryptedValue("root", out, nullptr, &error), crypted ? FALSE : TRUE);
    EXPECT_EQ(DecodeCryptedValue(cryptedStored, out, nullptr, &error), crypted ? 0 : 1);
    EXPECT_EQ(EncodeCryptedString("root").empty(), crypted);
    EXPECT_EQ(DecodeCryptedString(cryptedStored), crypted ? "" : "root");
    // A key given by the caller needs no configured one.
    const BYTE own[32] = {};
    EXPECT_TRUE(EncodeCryptedValue("root", out, own, &error));

    EXPECT_EQ(EncryptString("root", out, &error), cipher ? FALSE : TRUE);
    EXPECT_EQ(DecryptString(cipherStored, out, &error), cipher ? FALSE : TRUE);
    EXPECT_EQ(EncryptString(std::string_view("root")).empty(), cipher);
    char buffer[64] = "untouched";
    EXPECT_EQ(EncryptString("root", buffer), cipher ? 0 : 1);
    EXPECT_EQ(DecryptString(cipherStored.c_str(), buffer), cipher ? 0 : 1);

    std::string vncOut = "untouched";
    EXPECT_EQ(CVNCPassword().Encode("root", vncOut, &error), vnc ? 0 : 1);
    if (vnc) {
      EXPECT_EQ(vncOut, "untouched");
    }
    EXPECT_EQ(error, why);
  }
}

}  // namespace HARBIX_TEST_FILE
