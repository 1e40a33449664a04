#include "data/ad_link_file.h"
#include "data/rc4_cipher.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString kPassphrase = "VelmarQuistonBrathelPordunk";

TEST(AdLinkFile, RoundTripKeepsNoPlainFile) {
    TTempFolder folder;
    const TAdLinkFile file(folder.Path(), kPassphrase);
    EXPECT_EQ(file.Read(), "") << "missing file";
    EXPECT_EQ(file.Write(""), 0);
    EXPECT_FALSE(QFile::exists(file.FilePath()));

    ASSERT_EQ(file.Write("https://мойка.рф/акция?a=1"), 1);
    EXPECT_EQ(file.Read(), "https://мойка.рф/акция?a=1");
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList({"data.txt"}));

    QFile raw(file.FilePath());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("https"));
    // Another passphrase reads garbage, not the link.
    EXPECT_NE(TAdLinkFile(folder.Path(), "OtherPassphraseOfTwentySeven").Read(),
              "https://мойка.рф/акция?a=1");
}

TEST(AdLinkFile, DecryptsAFileMadeByTheSchemeWithTrailingLines) {
    TTempFolder folder;
    // SHA-1 of the passphrase's first UTF-16LE bytes as RC4 key over the whole
    // plain file: the link in windows-1251 (here "http://x.ru/\xEC\xEE\xE9\xEA\xE0"
    // = ".../мойка"), CR LF, and further lines that are ignored.
    const QByteArray plain = "http://x.ru/\xEC\xEE\xE9\xEA\xE0\r\nsecond line\r\n";
    QFile raw(folder.File("data.txt"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(Rc4Transform(AdLinkKey(kPassphrase), plain).value());
    raw.close();
    EXPECT_EQ(TAdLinkFile(folder.Path(), kPassphrase).Read(), "http://x.ru/мойка");
}

} // namespace
