// Cipher, Base64 and alias scrambling.
#include "Framework/functions/FuncoesCripto.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QByteArray B(const char* s) { return QByteArray(s); }

// Lengths 0 to 6 cover each remainder modulo 3: "f" leaves one byte over and gets two "=", "fo"
// leaves two and gets one, "foo" fills its group and gets none.
TEST(Base64, Rfc4648Vectors)
{
    const std::vector<std::pair<QByteArray, QByteArray>> v{
        {B(""), B("")},         {B("f"), B("Zg==")},         {B("fo"), B("Zm8=")},
        {B("foo"), B("Zm9v")},  {B("foob"), B("Zm9vYg==")},  {B("fooba"), B("Zm9vYmE=")},
        {B("foobar"), B("Zm9vYmFy")},
    };
    for (const auto& [plain, coded] : v) {
        EXPECT_EQ(Base64Codifica(plain), coded) << plain.constData();
        EXPECT_EQ(Base64Decodifica(coded), plain) << coded.constData();
    }
    // Text vectors stay within ASCII, so this adds zero bytes and bytes above 127. 256 bytes make
    // 85 full groups and one left over, hence 86 * 4 = 344 characters.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(Base64Decodifica(Base64Codifica(all)), all);
    EXPECT_EQ(Base64Codifica(all).size(), (256 + 2) / 3 * 4);
}

// An incomplete last group only costs itself, while an invalid character empties the whole result:
// "Zm9v*mFy" loses even the "foo" of its valid first group. A "=" in second place counts as
// invalid too.
TEST(Base64, DecodingReadsWholeGroupsOnly)
{
    EXPECT_EQ(Base64Decodifica(B("Zg")), QByteArray());
    EXPECT_EQ(Base64Decodifica(B("Zm9")), QByteArray());
    EXPECT_EQ(Base64Decodifica(B("Zm9vYg")), B("foo")); // the partial group is dropped
    EXPECT_EQ(Base64Decodifica(B("Zm9v*mFy")), QByteArray()); // not Base64 at all
    EXPECT_EQ(Base64Decodifica(B("Z=9v")), QByteArray());
}

TEST(Cifra, KeyIsFiftyLettersAndFixed)
{
    const QByteArray k = ChaveCriptografia();
    ASSERT_EQ(k.size(), 50);
    for (char c : k)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    // Both directions fetch the key for themselves, so text can be deciphered only if repeated
    // calls agree.
    EXPECT_EQ(ChaveCriptografia(), k);
}

// The variable is read again at each call, which is why a change shows at once within the process.
// It is process-wide, so it must be unset at the end or the later tests would run with another
// key.
TEST(Cifra, KeyFromTheEnvironmentOnlyWhenItIsFiftyLetters)
{
    const QByteArray own(50, 'B');
    qputenv("ZEQ_CHAVE_CRIPTO", own);
    EXPECT_EQ(ChaveCriptografia(), own);
    EXPECT_EQ(cripto_e(B("A")), B("\x83")); // 'A' + 'B' = 65 + 66
    qputenv("ZEQ_CHAVE_CRIPTO", QByteArray(49, 'B'));
    EXPECT_NE(ChaveCriptografia(), QByteArray(49, 'B'));
    // Right length but a digit in last place. Looking at the last character is enough to tell
    // whether this value was taken.
    qputenv("ZEQ_CHAVE_CRIPTO", QByteArray(49, 'B') + '1');
    EXPECT_NE(ChaveCriptografia().right(1), B("1"));
    qunsetenv("ZEQ_CHAVE_CRIPTO");
}

// Positions 1 to 50 of the key, then 2 to 50 over and over.
TEST(Cifra, KeyWrapsToItsSecondLetter)
{
    const QByteArray k = ChaveCriptografia();
    // Adding a key letter to zero gives the letter itself, so enciphering zeros lays the key
    // sequence bare.
    const QByteArray zeros(150, '\0');
    const QByteArray e = cripto_e(zeros);
    ASSERT_EQ(e.size(), 150);
    for (int i = 0; i < 150; ++i) {
        // Zero-based: i = 49 uses letter 49, i = 50 goes back to letter 1, i = 98 reaches letter
        // 49 and i = 99 is at 1 again. Letter 0 serves the first character only.
        const int pos = i < 50 ? i : 1 + (i - 50) % 49;
        ASSERT_EQ(e.at(i), k.at(pos)) << "character " << i + 1;
    }
}

TEST(Cifra, DecipherUndoesEncipherAtEveryLength)
{
    // 49, 50 and 51 straddle the first wrap of the key, and 99 ends exactly with the second pass.
    for (int n : {0, 1, 49, 50, 51, 99, 120, 255, 300, 1000}) {
        QByteArray t;
        // 37 is odd, so the values run through all 256 bytes before repeating; the lengths 300 and
        // 1000 contain each of them.
        for (int i = 0; i < n; ++i)
            t += char((i * 37 + 11) % 256);
        EXPECT_EQ(cripto_d(cripto_e(t)), t) << n;
        EXPECT_EQ(cripto_e(t).size(), n);
    }
    const QString texto = QStringLiteral("Senha ção €");
    EXPECT_EQ(cripto_d(cripto_e(texto)), texto);
}

TEST(Cifra, SumsWrapModulo256)
{
    const QByteArray k = ChaveCriptografia();
    // 0xF0 is 240 and the lowest key letter is 65, so the sum is at least 305 and has to wrap. The
    // casts to uint8_t keep a signed char from comparing as negative.
    const QByteArray in(1, char(0xF0));
    EXPECT_EQ(uint8_t(cripto_e(in).at(0)), uint8_t((0xF0 + uint8_t(k.at(0))) % 256));
    EXPECT_EQ(cripto_d(cripto_e(in)), in);
}

TEST(SenhaConnection, EmptyPasswordLeavesEvenPositionsBlank)
{
    const QString s = CriptografaSenhaConnection(QStringLiteral("ab"), QString());
    ASSERT_EQ(s.size(), 8); // "YWI=" enciphered, four characters, each followed by a blank
    for (int i = 1; i < s.size(); i += 2)
        EXPECT_EQ(s.at(i), u' ');
    EXPECT_EQ(DescriptografaSenhaConnection(s), QString());
}

// The cases make the user longer, the password longer, the user empty, and the password begin and
// end with blanks. The last one shows that blanks of the password are not mistaken for the
// padding.
TEST(SenhaConnection, RoundTripWithPaddingOnEitherSide)
{
    const std::vector<std::pair<QString, QString>> casos{
        {QStringLiteral("administrador_do_sistema"), QStringLiteral("x1")},
        {QStringLiteral("sa"), QStringLiteral("uma senha bem mais longa que o usuário")},
        {QString(), QStringLiteral("masterkey")},
        {QStringLiteral("sysdba"), QStringLiteral(" começa e termina com branco ")},
    };
    for (const auto& [usuario, senha] : casos) {
        const QString s = CriptografaSenhaConnection(usuario, senha);
        EXPECT_EQ(DescriptografaSenhaConnection(s), senha) << usuario.toStdString();
        // Every scrambled character lies between 108 and 244: no blank or control character.
        const QByteArray b = AnsiFromString(s);
        // The limits are the sums of the extremes: "+" (43) with "A" (65) gives 108, "z" (122)
        // with "z" gives 244. A blank (32) can therefore only be padding.
        for (char c : b)
            EXPECT_TRUE(c == ' ' || (uint8_t(c) >= 108 && uint8_t(c) <= 244));
    }
}

// With an empty user the first character is padding. If the INI file trimmed it on writing or
// reading, the password characters would move to the other positions and decode wrongly.
TEST(SenhaConnection, SurvivesTheAliasIniFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TIniFile ini(dir.filePath(QStringLiteral("ZEQ.ini")), true);
    for (const QString& senha : {QStringLiteral("masterkey"), QStringLiteral("çãõ€"), QStringLiteral("a")}) {
        const QString s = CriptografaSenhaConnection(QString(), senha); // starts with a blank
        ini.WriteString(QStringLiteral("ALIAS"), QStringLiteral("SENHA"), s);
        EXPECT_EQ(DescriptografaSenhaConnection(ini.ReadString(QStringLiteral("ALIAS"), QStringLiteral("SENHA"), QString())),
                  senha);
    }
}

} // namespace
