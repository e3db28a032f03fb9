// The attachment store's names and progress line, without a server.
#include "Framework/data/ZEQFtp.h"
#include "platform/net/Ftp.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(ZEQFtpNomes, TheKeyPrefixJoinsTheValuesWithUnderscores)
{
    struct C
    {
        const char* chave;
        const char* prefixo;
    };
    for (const C c : {C{"1;25", "1_25-"}, C{"10;A,B", "10_A_B-"}, C{"", "-"}, C{"Ação;1", "Ação_1-"},
                      C{"漢;1", "?_1-"}})
        EXPECT_EQ(PrefixoChaveFtp(U(c.chave)), U(c.prefixo)) << c.chave;
}

TEST(ZEQFtpNomes, OnlyBareNamesAreAccepted)
{
    for (const char* bom : {"nota.pdf", "TCLIENTE", "1_25-nota.pdf.zip", "..x", "a b.txt"})
        EXPECT_TRUE(NomeFtpValido(U(bom))) << bom;
    for (const char* ruim : {"", ".", "..", "../x", "a/b", "a\\b", "x\r\nDELE y", "/etc"})
        EXPECT_FALSE(NomeFtpValido(U(ruim))) << ruim;
    EXPECT_FALSE(NomeFtpValido(QString(QChar(0)) + U("x")));
}

TEST(ZEQFtpNomes, UrlPathsAreAbsoluteAndEncodedSegmentBySegment)
{
    EXPECT_EQ(FtpUrlPath(U("/"), true), U("/%2F"));
    EXPECT_EQ(FtpUrlPath(U("/TAB"), true), U("/%2FTAB/"));
    EXPECT_EQ(FtpUrlPath(U("/TAB/1_2-a b#?.zip"), false), U("/%2FTAB/1_2-a%20b%23%3F.zip"));
    EXPECT_THROW(FtpUrlPath(U("/TAB/x\r\nDELE y"), false), EFtpError);
}

TEST(ZEQFtpProgresso, TheLineShowsSpeedAndTheTimeLeft)
{
    // 10 KB/s with 3,661 KB to go: 366 s
    EXPECT_EQ(LinhaProgressoFtp(10, 3661 * 1024 + 2048, 2048), U("10,00 KB/s\rTempo Restante :  0: 6: 6"));
    EXPECT_EQ(LinhaProgressoFtp(1, 3 * 3600 * 1024, 0), U("1,00 KB/s\rTempo Restante :  3: 0: 0"));
    EXPECT_EQ(LinhaProgressoFtp(0, 100, 10), U("0,00 KB/s\r"));
}

} // namespace
