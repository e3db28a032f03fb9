// The attachment store's transfers at the screen: a slow one shows its progress in the
// cancelable window, and "Cancelar" stops it leaving nothing half-written. The server
// (tests/peers/ftp_server.py) is throttled so the transfer outlasts the window's delay.
#include "Framework/data/ZEQFtp.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/FtpServerFixture.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/ScopedTmpDir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Bytes that do not compress. Large enough that the sockets' buffers on both sides hold
// only a part of it, so the gauge moves at the server's pace.
QByteArray Aleatorio(quint32 semente)
{
    // That is 33,554,432 bytes, a multiple of 4, so the fill below writes 8,388,608 whole quint32
    // values and leaves no byte uninitialized.
    QByteArray b(32 * 1024 * 1024, Qt::Uninitialized);
    // The seed alone decides the content: the same number gives the same bytes on each run, and
    // the tests' 11, 12 and 13 give three different files.
    QRandomGenerator(semente).fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
    return b;
}

// Plays the user: once the window shows a transfer that way ("Upload", "Download") with
// its gauge moving and the time left known, or at once when no way is given, reads it and
// clicks "Cancelar". Polls from the events the running work lets run.
class TUsuario
{
public:
    // Must be built before the blocking call it is to interrupt. An empty way makes Olha click as
    // soon as the window and its gauge widget are found.
    explicit TUsuario(const QString& sentido = {}) : sentido_(sentido)
    {
        // The lambda holds this without a context object; the connection ends with timer_, a
        // member, so no timeout reaches a destroyed TUsuario.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Olha(); });
        timer_.start();
    }

    // Also the latch that ends the polling: once set, Olha returns at once and the other fields
    // keep what was read for the click. Assert it before reading them.
    bool clicou = false;
    QString texto;          // the message when clicked
    // Filled only when a way was given. A value equal to the last one is not stored again, so
    // three entries mean the gauge changed twice.
    QList<int> posicoes;    // the gauge's values seen while shown
    int maximo = 0;
    bool modal = false;
    bool gauge = false; // shown when clicked
    // Addresses used only for counting: a window polled a hundred times is one element.
    QSet<const QWidget*> janelas;
    QStringList sentidos; // the ways of the transfers seen, in order

private:
    // One poll. What is seen is recorded before the conditions for the click are tested, so
    // janelas and sentidos also cover a transfer that is let through.
    void Olha()
    {
        if (clicou)
            return;
        QWidget* w = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == U("EsperaCancelavel") && t->isVisible())
                w = t;
        if (!w)
            return;
        auto* barra = w->findChild<QProgressBar*>(U("Gauge1"));
        if (!barra)
            return;
        janelas.insert(w);
        gauge = barra->isVisible();
        texto = w->findChild<QLabel*>(U("msg"))->text();
        // value() gives an empty string for index -1, so the first way seen differs from "the last
        // one" and is added without a special case. Later polls of the same transfer add nothing.
        for (const char* s : {"Upload", "Download"})
            if (texto.startsWith(U("Velocidade de ") + U(s)) && sentidos.value(sentidos.size() - 1) != U(s))
                sentidos << U(s);
        // Three things are waited for: the gauge visible under the right message, three stored
        // positions, and the time left in the text. Gauge readings of 0, 0, 65536 and 131072 store
        // three values, so the fourth poll is the first that can click.
        if (!sentido_.isEmpty()) {
            if (!gauge || !texto.startsWith(U("Velocidade de ") + sentido_))
                return;
            if (posicoes.isEmpty() || posicoes.last() != barra->value())
                posicoes << barra->value();
            if (posicoes.size() < 3 || !texto.contains(U("Tempo Restante")))
                return;
        }
        // Read before the click, which may change or close the window.
        maximo = barra->maximum();
        modal = QApplication::activeModalWidget() == w;
        // Set before click(), which runs the button's slots synchronously: a timeout delivered
        // from inside them then returns at once and does not click twice.
        clicou = true;
        w->findChild<QPushButton*>(U("BtnCancelar"))->click();
    }

    const QString sentido_;
    QTimer timer_;
};

// The speed and, on a line of its own, the time left.
QRegularExpression LinhaDeProgresso(const QString& sentido)
{
    // The speed may not start with 0 and takes either decimal mark; hours, minutes and seconds may
    // be padded with a space. "Velocidade de Upload 1024,00 KB/s", then "Tempo Restante :  0:
    // 0:31", matches.
    return QRegularExpression(U("^Velocidade de ") + sentido +
                              U(" [1-9]\\d*[.,]\\d\\d KB/s\nTempo Restante : [ \\d]\\d:[ \\d]\\d:[ \\d]\\d$"));
}

class ZEQFtpTela : public TServidorFtpTeste
{
protected:
    // bytesPorSegundo 0: at full speed.
    void Inicia(int bytesPorSegundo)
    {
        QStringList extras;
        if (bytesPorSegundo > 0)
            extras << U("--throttle") << QString::number(bytesPorSegundo);
        // The running server goes before its successor starts. Tests use this to fill the store at
        // full speed and then slow the server down, and rely on the stored files outlasting the
        // restart.
        servidor_.reset();
        TServidorFtpTeste::Inicia(extras);
    }
    static bool SemJanela()
    {
        // Visibility is not asked, unlike in Olha: a window merely hidden still counts as left
        // behind.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == U("EsperaCancelavel"))
                return false;
        return true;
    }
};

TEST_F(ZEQFtpTela, CancelarStopsAnUploadAndTheOldAttachmentStaysWhole)
{
    // At 1 MiB per second the 32 MiB replacement would need about 32 seconds, while the short
    // first version passes at once.
    Inicia(1024 * 1024);
    const QByteArray antigo = "a primeira versão do contrato";
    Grava(Local(U("contrato.pdf")), antigo);
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("contrato.pdf")), U("TCONTRATO"), U("3"), true));
    // The archive's own bytes are kept, so the later comparison also notices a rewrite with equal
    // content. The check for emptiness prevents two empty reads from passing as equal.
    const QByteArray arquivado = Ler(Loja() + U("/TCONTRATO/3-contrato.pdf.zip"));
    ASSERT_FALSE(arquivado.isEmpty());

    Grava(Local(U("contrato.pdf")), Aleatorio(11));
    bool ok = true;
    {
        TUsuario usuario(U("Upload"));
        ok = ftp_.SubirArquivo(Local(U("contrato.pdf")), U("TCONTRATO"), U("3"), true);
        ASSERT_TRUE(usuario.clicou) << "the upload ended before the window showed with its gauge moving";
        EXPECT_TRUE(usuario.modal);
        EXPECT_TRUE(LinhaDeProgresso(U("Upload")).match(usuario.texto).hasMatch()) << usuario.texto.toStdString();
        // Random bytes do not shrink and the zip adds its headers, so a maximum above the file's
        // 33,554,432 bytes can only come from the archive.
        EXPECT_GT(usuario.maximo, 32 * 1024 * 1024) << "the archive's size";
        EXPECT_LT(usuario.posicoes.last(), usuario.maximo);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(ftp_.xTentativas, 1) << "a stop is not tried again";
    EXPECT_TRUE(SemJanela());
    EXPECT_FALSE(ftp_.Connected());
    EXPECT_TRUE(rec_->Messages().empty()) << "a stop is not an error to show";
    EXPECT_EQ(Conteudo(Loja() + U("/TCONTRATO")), QStringList{U("3-contrato.pdf.zip")}) << "the partial upload is removed";
    EXPECT_EQ(Ler(Loja() + U("/TCONTRATO/3-contrato.pdf.zip")), arquivado);
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());

    // The same ftp_ connects again after the stop, and what comes back must be the short first
    // version.
    QDir(Local()).mkdir(U("saida"));
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("saida")), U("TCONTRATO"), U("3"), U("contrato.pdf"), true, QString()));
    EXPECT_EQ(Ler(Local(U("saida/contrato.pdf"))), antigo);
}

TEST_F(ZEQFtpTela, CancelarStopsADownloadAndLeavesNoLocalFile)
{
    // The upload that fills the store runs unthrottled; only the download under test is slowed, by
    // the second Inicia.
    Inicia(0);
    Grava(Local(U("planta.dwg")), Aleatorio(12));
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("planta.dwg")), U("TOBRA"), U("5"), true));
    QFile::remove(Local(U("planta.dwg")));
    Inicia(1024 * 1024);

    QDir(Local()).mkdir(U("saida"));
    // A neighbour that the cleaning must spare: the target folder has to end with exactly this one
    // file.
    Grava(Local(U("saida/outro.txt")), "do usuário");
    {
        TUsuario usuario(U("Download"));
        // A stopped download throws EAbort, whereas a stopped upload or copy returns false.
        EXPECT_THROW(ftp_.BaixarArquivo(Local(U("saida")), U("TOBRA"), U("5"), U("planta.dwg"), true, QString()),
                     EAbort);
        ASSERT_TRUE(usuario.clicou) << "the download ended before the window showed with its gauge moving";
        EXPECT_TRUE(LinhaDeProgresso(U("Download")).match(usuario.texto).hasMatch()) << usuario.texto.toStdString();
        EXPECT_GT(usuario.maximo, 32 * 1024 * 1024);
    }
    EXPECT_EQ(ftp_.xTentativas, 1);
    EXPECT_TRUE(SemJanela());
    EXPECT_TRUE(rec_->Messages().empty());
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList()) << "no partial archive";
    EXPECT_EQ(Conteudo(Local(U("saida"))), QStringList{U("outro.txt")});
}

TEST_F(ZEQFtpTela, ACopyShowsOneWindowAndCancelarInItsUploadLeavesNoCopy)
{
    Inicia(0);
    Grava(Local(U("foto.jpg")), Aleatorio(13));
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("foto.jpg")), U("TVISTORIA"), U("8"), true));
    const QByteArray origem = Ler(Loja() + U("/TVISTORIA/8-foto.jpg.zip"));
    Inicia(4 * 1024 * 1024); // the download passes quickly, the upload is stopped

    bool ok = true;
    {
        // Waiting for "Upload" lets the download half pass unclicked while still recording it, so
        // one run shows both ways in order.
        TUsuario usuario(U("Upload"));
        ok = ftp_.CopiarArquivo(U("foto.jpg"), U("TVISTORIA"), U("8"), U("TLAUDO"), U("9"));
        ASSERT_TRUE(usuario.clicou) << "the copy ended before its upload was seen";
        EXPECT_EQ(usuario.sentidos, (QStringList{U("Download"), U("Upload")}));
        EXPECT_EQ(usuario.janelas.size(), 1) << "one window from start to end";
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(SemJanela());
    EXPECT_TRUE(rec_->Messages().empty());
    EXPECT_EQ(Conteudo(Loja() + U("/TVISTORIA")), QStringList{U("8-foto.jpg.zip")});
    EXPECT_EQ(Ler(Loja() + U("/TVISTORIA/8-foto.jpg.zip")), origem);
    EXPECT_EQ(Conteudo(Loja() + U("/TLAUDO")), QStringList()) << "no copy, not even a partial one";
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());
}

TEST_F(ZEQFtpTela, CancelarStopsTheWaitForASilentServer)
{
    // a loopback port that takes connections and never says a word
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    int porta = 0;
    // Nothing here calls accept: the kernel completes the connections from the listening queue,
    // and the client waits for a greeting that does not come.
    ASSERT_NO_FATAL_FAILURE(PortaLocal(s, true, porta));
    ftp_.SetHost(U("127.0.0.1"));
    ftp_.SetPort(porta);
    ftp_.SetConnectTimeoutMs(10 * 60 * 1000); // only "Cancelar" ends the wait
    Grava(Local(U("nota.xml")), "<nota/>");

    struct Caso
    {
        const char* nome;
        const char* texto;
        std::function<void()> faz;
    };
    // The copy expects the download's message because it begins by fetching the source, and is
    // stopped there.
    const Caso casos[] = {
        {"upload", "Subindo Arquivo no FTP...Aguarde!",
         [&] { EXPECT_FALSE(ftp_.SubirArquivo(Local(U("nota.xml")), U("TNOTA"), U("1"), true)); }},
        {"download", "Baixando Arquivo do FTP...Aguarde!",
         [&] {
             EXPECT_THROW(ftp_.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("nota.xml"), true, QString()), EAbort);
         }},
        {"copy", "Baixando Arquivo do FTP...Aguarde!",
         [&] { EXPECT_FALSE(ftp_.CopiarArquivo(U("nota.xml"), U("TNOTA"), U("1"), U("TNOTA"), U("2"))); }},
    };
    // ConnectAttempts adds up over the client's life, so the three cases must read 1, 2 and 3.
    int tentativas = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // No way is given: no transfer ever starts here, so waiting for a moving gauge would last
        // until the ten-minute timeout.
        TUsuario usuario;
        c.faz();
        ASSERT_TRUE(usuario.clicou);
        EXPECT_EQ(usuario.texto, U(c.texto));
        EXPECT_FALSE(usuario.gauge) << "nothing to measure yet";
        EXPECT_EQ(ftp_.Cliente().ConnectAttempts(), ++tentativas) << "a stop is not tried again";
        EXPECT_TRUE(SemJanela());
    }
    // Closed only after the last case; without the listening socket a connection would be refused
    // instead of left waiting.
    close(s);
    EXPECT_TRUE(rec_->Messages().empty());
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());
    EXPECT_EQ(Conteudo(Local()), QStringList{U("nota.xml")});
}

} // namespace
