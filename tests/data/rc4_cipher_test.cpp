#include "data/rc4_cipher.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// A plain RC4 written from the algorithm, to check the library's result.
QByteArray ReferenceRc4(const QByteArray& key, const QByteArray& data) {
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = static_cast<unsigned char>(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(out[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

TEST(Rc4Cipher, MatchesPublishedVectorAndReference) {
    // The classic "Key" / "Plaintext" test vector.
    const auto out = Rc4Transform("Key", "Plaintext");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->toHex(), "bbf316e8d940af0ad3");

    const QByteArray key = AdLinkKey("AbcdefghijklmnopqrstuvwxyzA");
    ASSERT_EQ(key.size(), 20);
    const QByteArray text = "https://example.org/promo\r\n";
    const auto encrypted = Rc4Transform(key, text);
    ASSERT_TRUE(encrypted.has_value());
    EXPECT_EQ(*encrypted, ReferenceRc4(key, text));
    EXPECT_EQ(Rc4Transform(key, *encrypted).value(), text);
}

TEST(Rc4Cipher, KeyTakesOnlyTheFirstBytesOfUtf16) {
    // 27 characters give 27 bytes of UTF-16LE: the first 13 characters and the
    // low byte of the 14th. Characters after that do not change the key.
    const QString a = "ABCDEFGHIJKLMNopqrstuvwxyzz";
    const QString b = "ABCDEFGHIJKLMNzzzzzzzzzzzzz";
    const QString c = "ABCDEFGHIJKLMOpqrstuvwxyzz"; // 14th character differs
    EXPECT_EQ(AdLinkKey(a), AdLinkKey(b));
    EXPECT_NE(AdLinkKey(a), AdLinkKey(c + "z"));
}

} // namespace
