// MD5 against the RFC 1321 vectors, and file and text digests.
#include "Framework/functions/FuncoesMD5.h"
#include "Framework/functions/FuncoesSistema.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hashes through the text route, so the conversion from QString to bytes is part of what is
// tested. The digits come out in lower case, as the expected values are written.
QString Hex(const QString& texto)
{
    TMD5Digest d;
    md5DigestTexto(texto, d);
    return md5DigestParaHex(d);
}

TEST(MD5, Rfc1321Suite)
{
    // The lengths matter as well as the contents: 62 characters plus the padding byte and the
    // 8-byte length make 71, which needs a second 64-byte block, and 80 characters overrun one
    // block before any padding.
    const std::vector<std::pair<QString, QString>> suite{
        {QString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {QStringLiteral("a"), QStringLiteral("0cc175b9c0f1b6a831c399e269772661")},
        {QStringLiteral("abc"), QStringLiteral("900150983cd24fb0d6963f7d28e17f72")},
        {QStringLiteral("message digest"), QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("c3fcd3d76192e4007dfb496cca67e13b")},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
         QStringLiteral("d174ab98d277d9f5a5611c2c9f419d9f")},
        {QStringLiteral("1234567890").repeated(8),
         QStringLiteral("57edf4a22be3c955ac49da2e2107b67a")},
    };
    for (const auto& [texto, hex] : suite)
        EXPECT_EQ(Hex(texto), hex) << texto.size() << " characters";
}

TEST(MD5, IncrementalEqualsOneShotAcrossBlockBoundaries)
{
    QByteArray data;
    // The product wraps at 256. As 7 is odd, 256 consecutive steps give each byte value once, so
    // zero bytes and bytes above 127 are covered too.
    for (int i = 0; i < 1000; ++i)
        data += char(i * 7);
    TMD5 whole;
    whole.Update(data);
    const TMD5Digest a = whole.Final();
    // The total stays 1000 bytes, so the padding is the same each time and only the carry between
    // Update calls varies: 63 leaves a block one byte short, 64 fills it, 65 runs one over, and
    // 129 is two blocks and one byte.
    for (int step : {1, 3, 55, 56, 63, 64, 65, 129}) {
        TMD5 parts;
        // mid returns a shorter last piece where the step does not divide 1000; with step 129 the
        // eighth piece has 97 bytes.
        for (qsizetype i = 0; i < data.size(); i += step)
            parts.Update(data.mid(i, step));
        EXPECT_EQ(parts.Final(), a) << step;
    }
}

TEST(MD5, EightBitTextIsHashedAsItsCodePageBytes)
{
    // "é" is the single byte E9 in the code page.
    TMD5 md5;
    // This side feeds the raw byte and skips the text conversion. Equal digests therefore prove
    // that the other side hashed one byte, not the two (C3 A9) of UTF-8.
    md5.Update(QByteArray("\xe9"));
    EXPECT_EQ(Hex(QStringLiteral("é")), md5DigestParaHex(md5.Final()));
}

TEST(MD5, FilesAndTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abc.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    // Closing writes out the buffer; md5Arquivo opens the file by name and could otherwise read it
    // empty.
    f.close();
    EXPECT_EQ(md5Arquivo(path), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_THROW(md5Arquivo(dir.filePath(QStringLiteral("missing"))), EFOpenError);
    // md5Texto answers in upper case and md5Arquivo in lower case, so their results for the same
    // bytes differ in a plain string comparison.
    EXPECT_EQ(md5Texto(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // Texts outside ASCII keep their characters (UTF-8), so "José" and "Jos?" differ.
    EXPECT_NE(md5Texto(QStringLiteral("José")), md5Texto(QStringLiteral("Jos?")));
}

} // namespace
