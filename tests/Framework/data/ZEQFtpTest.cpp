// The attachment store's names and progress line, without a server.
#include "Framework/data/ZEQFtp.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/net/Ftp.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Calls the FTP naming helpers directly and fires the client's work events by hand, so no transfer
// takes place. The progress tests supply byte counts and a clock they can move, then read the
// resulting line or the recorded wait window. Clock and dialog service are shared global settings,
// so the last test puts both back.
QString U(const char* s) { return QString::fromUtf8(s); }

TEST(ZEQFtpNomes, TheKeyPrefixJoinsTheValuesWithUnderscores)
{
    struct C
    {
        const char* chave;
        const char* prefixo;
    };
    // Both ; and , turn into _ and a hyphen closes the prefix: 10;A,B gives 10_A_B-, and an empty
    // key gives the hyphen alone. Accented Latin letters stay, while 漢 becomes a question mark.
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
    // The NUL is joined as a QChar because a C string would end at it and reach the check as an
    // empty name.
    EXPECT_FALSE(NomeFtpValido(QString(QChar(0)) + U("x")));
}

TEST(ZEQFtpNomes, AnUploadsTemporaryNameIsNeverAnAttachmentNorAnotherStations)
{
    for (const char* zip : {"1-a.txt.zip", "10_A_B-nota.pdf.zip", "-.zip"}) {
        const QString t = NomeTemporarioFtp(U(zip));
        EXPECT_TRUE(NomeFtpValido(t)) << t.toStdString();
        EXPECT_TRUE(t.startsWith(u'.')) << t.toStdString();
        EXPECT_FALSE(t.endsWith(U(".zip"), Qt::CaseInsensitive)) << t.toStdString();
        EXPECT_NE(t, NomeTemporarioFtp(U(zip))) << "two stations uploading the same attachment";
    }
}

TEST(ZEQFtpNomes, UrlPathsAreAbsoluteAndEncodedSegmentBySegment)
{
    // The leading slash is written as %2F, since a plain one only separates host from path in an
    // FTP URL. Passing true adds a closing slash, except at the root.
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

// The client's work events drive the wait window: speed and time left, shown at every
// tenth byte count, and the abort flag read once per event.
TEST(ZEQFtpProgresso, WorkEventsUpdateTheWaitWindowAndAbortOnRequest)
{
    auto rec = std::make_shared<TRecordingDialogService>();
    SetDialogService(rec);
    TDateTime agora = 46000;
    SetClock([&] { return agora; });
    TZEQ_Ftp f;
    TFtpClient& c = f.Cliente();
    f.BytesToTransfer = 20480;
    // With size 0 the total falls back to BytesToTransfer, which therefore has to be set before
    // this event.
    c.OnWorkBegin(TFtpDirection::Download, 0); // size not announced
    EXPECT_TRUE(f.TransferrignData);
    EXPECT_EQ(f.XTotalTranferencia, 20480);
    agora += 2.0 / 86400; // two seconds later
    // 10245 leaves 5 when divided by ten, so nothing is shown. 10240 divides evenly: after two
    // seconds that is 5 KB/s, and the 10240 bytes left need 2 s more.
    EXPECT_FALSE(c.OnWork(TFtpDirection::Download, 10245));
    EXPECT_TRUE(rec->Trace().empty()) << "not a tenth byte count";
    EXPECT_FALSE(c.OnWork(TFtpDirection::Download, 10240));
    EXPECT_EQ(rec->Trace(), std::vector<QString>{U("WaitShown Velocidade de Download 5,00 KB/s\rTempo Restante :  0: 0: 2 10240/20480")});
    f.AbortTransfer = true;
    EXPECT_TRUE(c.OnWork(TFtpDirection::Download, 10300));
    EXPECT_FALSE(f.AbortTransfer) << "cleared after the event";
    c.OnWorkEnd(TFtpDirection::Download);
    EXPECT_EQ(f.BytesToTransfer, 0);
    EXPECT_FALSE(f.TransferrignData);
    EXPECT_EQ(f.VelocidadeMedia, 0);
    EXPECT_EQ(rec->Trace().back(), U("WaitClosed"));

    f.AbortTransfer = true;
    c.OnWorkBegin(TFtpDirection::Upload, 3000);
    EXPECT_FALSE(f.AbortTransfer) << "cleared when a transfer begins";
    EXPECT_EQ(f.XTotalTranferencia, 3000);
    EXPECT_FALSE(c.OnWork(TFtpDirection::Upload, 1000)); // no time elapsed: no speed yet
    EXPECT_EQ(rec->Trace().back(), U("WaitShown Velocidade de Upload 0,00 KB/s\r 1000/3000"));
    FechaMensagem();
    // The clock lambda holds a reference to the local agora, so it must be removed before the test
    // returns.
    SetClock(nullptr);
    SetDialogService(nullptr);
}

} // namespace
