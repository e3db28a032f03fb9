// The attachment store against a real FTP server (tests/peers/ftp_server.py), and its
// settings read from the database.
#include "Framework/data/TB.h"
#include "Framework/data/ZEQFtp.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/dataset/DbTypes.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/FtpServerFixture.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedTmpDir.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <zip.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// One entry of a planted archive. The name goes in as written, folders and ".." included.
struct TEntrada
{
    const char* nome;
    QByteArray dados;
};

// An archive put on the server by hand, as another station or an intruder could.
void PlantaZip(const QString& arquivo, const QList<TEntrada>& entradas)
{
    // Makes the table's folder too, so an archive can be planted for a table that has had no
    // upload.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    int err = 0;
    // ZIP_TRUNCATE empties an archive already there; ZIP_CREATE alone would open it and add to its
    // entries.
    zip_t* z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const TEntrada& e : entradas) {
        // The final 0 means libzip does not free the buffer, and it does not copy it either: the
        // bytes are read at zip_close. They must live until then, which holds because entradas
        // outlasts the call.
        zip_source_t* fonte = zip_source_buffer(z, e.dados.constData(), zip_uint64_t(e.dados.size()), 0);
        ASSERT_GE(zip_file_add(z, e.nome, fonte, ZIP_FL_ENC_UTF_8), 0) << e.nome;
    }
    // The archive is written here and not by the calls above, so this result tells whether the
    // file exists as asked.
    ASSERT_EQ(zip_close(z), 0);
}

// Bytes that do not compress, so the archive is as large as the file.
QByteArray Aleatorio(qsizetype tamanho, quint32 semente)
{
    QByteArray b(tamanho, Qt::Uninitialized);
    QRandomGenerator g(semente);
    // One generator call per byte, keeping the low eight bits, so the size need not be a multiple
    // of 4.
    for (qsizetype i = 0; i < tamanho; ++i)
        b[i] = char(g.generate());
    return b;
}

// Each test starts with a server running and ftp_ ready. The helpers read the two witnesses apart
// from the store's folders: the server's printed lines and the recording dialog service.
class ZEQFtpServidor : public TServidorFtpTeste
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only leaves that function; the wrapper ends this one
        // too, so no server is started on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(TServidorFtpTeste::SetUp());
        Inicia({});
    }
    int Logins()
    {
        // The byte 1 is a line the server is not expected to print, so the call waits out its 200
        // ms and meanwhile takes in the pending output.
        servidor_->WaitForLine(U("\x01"), 200); // drains what arrived
        // Counts the logins since this server object started. A test that has already logged in
        // must compare differences.
        return int(servidor_->Lines().filter(QRegularExpression(U("^LOGIN "))).size());
    }
    QStringList Mensagens() const
    {
        QStringList l;
        for (const TMessageRequest& m : rec_->Messages())
            l << m.text;
        return l;
    }
    QStringList Esperas() const
    {
        // Keeps the trace's order, so element 0 is the first wait shown in the test.
        QStringList l;
        for (const QString& t : rec_->Trace())
            if (t.startsWith(U("WaitShown")))
                l << t;
        return l;
    }
    // Every byte value, so a text-mode transfer would show.
    static QByteArray Anexo()
    {
        // 40 rounds of 256 values and 4 more bytes make 10,244. The tail holds a CR LF pair, a
        // lone LF and a lone CR, which a translation of line ends would alter.
        QByteArray b;
        for (int r = 0; r < 40; ++r)
            for (int i = 0; i < 256; ++i)
                b.append(char(i));
        b.append("\r\n\n\r");
        return b;
    }
};

TEST_F(ZEQFtpServidor, AnAttachmentGoesUpIsListedComesBackByteExactAndIsDeleted)
{
    Grava(Local(U("nota.pdf")), Anexo());
    // The stored name is the key, a dash, the file's name and ".zip", with the key's ";" and ","
    // turned into "_": "10;A,B" gives 10_A_B-nota.pdf.zip.
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("nota.pdf")), U("TNOTA"), U("10;A,B"), true));
    EXPECT_EQ(Conteudo(Loja()), QStringList{U("TNOTA")});
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList{U("10_A_B-nota.pdf.zip")});
    EXPECT_FALSE(QFile::exists(GetTempDir() + U("10_A_B-nota.pdf.zip"))) << "the local archive is removed";
    EXPECT_FALSE(ftp_.Connected());

    // the stored archive holds the one file under its own name
    QTemporaryDir aberto;
    // Unpacked straight from the server's folder, so the upload is proved alone before any
    // download could hide an error made the same way in both directions.
    ASSERT_TRUE(DescompactarArquivo(Loja() + U("/TNOTA/10_A_B-nota.pdf.zip"), aberto.path(), false, QString()));
    EXPECT_EQ(Conteudo(aberto.path()), QStringList{U("nota.pdf")});
    EXPECT_EQ(Ler(aberto.path() + U("/nota.pdf")), Anexo());

    EXPECT_TRUE(ftp_.Procurar(U("10_A_B-nota.pdf"), U("TNOTA"))) << "the only file of its folder";
    EXPECT_TRUE(ftp_.Connected()) << "Procurar leaves the connection open";
    // The name is asked without ".zip" but must otherwise be whole: a mere beginning of it is not
    // found.
    EXPECT_FALSE(ftp_.Procurar(U("10_A_B-nota"), U("TNOTA")));

    QDir(Local()).mkdir(U("saida"));
    // The last argument is the name to save under; the calls that pass an empty one get the
    // attachment's own name.
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("saida")), U("TNOTA"), U("10;A,B"), U("nota.pdf"), true, U("copia.pdf")));
    EXPECT_EQ(Conteudo(Local(U("saida"))), QStringList{U("copia.pdf")});
    EXPECT_EQ(Ler(Local(U("saida/copia.pdf"))), Anexo());
    EXPECT_TRUE(QFile::exists(GetTempDir() + U("10_A_B-nota.pdf.zip"))) << "a downloaded archive stays";
    // An upload removes its local archive but a plain download keeps it, so the test clears it
    // away.
    QFile::remove(GetTempDir() + U("10_A_B-nota.pdf.zip"));

    EXPECT_TRUE(ftp_.ApagarArquivo(U("TNOTA"), U("10;A,B"), U("nota.pdf")));
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList());
    EXPECT_FALSE(ftp_.Procurar(U("10_A_B-nota.pdf"), U("TNOTA")));
    EXPECT_EQ(Mensagens(), QStringList()) << "nothing shown on the good road";
    EXPECT_EQ(Esperas().value(0), U("WaitShown Subindo Arquivo no FTP...Aguarde! 0/0"));
}

TEST_F(ZEQFtpServidor, FoldersAndTheConnectionState)
{
    // The result says whether this call opened a connection, not whether one is open. Desconectar
    // works alike: true for the call that closes it, false for the next.
    EXPECT_TRUE(ftp_.Conectar());
    EXPECT_FALSE(ftp_.Conectar()) << "already connected";
    EXPECT_TRUE(ftp_.CriarDiretorio(U("TCLIENTE")));
    EXPECT_FALSE(ftp_.CriarDiretorio(U("TCLIENTE"))) << "it exists";
    EXPECT_EQ(Conteudo(Loja()), QStringList{U("TCLIENTE")});
    EXPECT_EQ(Logins(), 1) << "one login for all of it";

    // Written straight into the store, so the server lists a plain file where a folder would be
    // looked for.
    Grava(Loja() + U("/SOARQUIVO"), "x");
    EXPECT_TRUE(ftp_.ExistsDir(U("SOARQUIVO"))) << "a file of that name counts";
    // One letter short of TCLIENTE: the whole name has to match, not its beginning.
    EXPECT_FALSE(ftp_.ExistsDir(U("TCLIENT")));
    EXPECT_TRUE(ftp_.AlterarDiretorio(U("TCLIENTE")));
    EXPECT_EQ(ftp_.PastaAtual(), U("/TCLIENTE"));
    EXPECT_FALSE(ftp_.AlterarDiretorio(U("TFALTA")));
    EXPECT_EQ(Mensagens(), QStringList{U("A pastaTFALTA não existe no FTP")});
    EXPECT_TRUE(ftp_.Desconectar());
    EXPECT_FALSE(ftp_.Desconectar());

    // an existing folder still takes the upload
    Grava(Local(U("a.txt")), "abc");
    // The connection was closed above, so the upload has to open its own.
    EXPECT_TRUE(ftp_.SubirArquivo(Local(U("a.txt")), U("TCLIENTE"), U("7"), true));
    EXPECT_EQ(Conteudo(Loja() + U("/TCLIENTE")), QStringList{U("7-a.txt.zip")});
}

TEST_F(ZEQFtpServidor, ACopyGoesUnderTheOtherKeyAndLeavesTheSourceAlone)
{
    Grava(Local(U("foto.jpg")), Anexo());
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("foto.jpg")), U("TPRODUTO"), U("1;5"), true));
    EXPECT_TRUE(ftp_.CriarDiretorio(U("TPEDIDO")));
    ASSERT_TRUE(ftp_.CopiarArquivo(U("foto.jpg"), U("TPRODUTO"), U("1;5"), U("TPEDIDO"), U("2;9")));
    EXPECT_EQ(Conteudo(Loja() + U("/TPRODUTO")), QStringList{U("1_5-foto.jpg.zip")});
    EXPECT_EQ(Conteudo(Loja() + U("/TPEDIDO")), QStringList{U("2_9-foto.jpg.zip")});
    // The archives are compared, not the unpacked photos: the copy must carry the zip over
    // unchanged, with only the key in its name replaced.
    EXPECT_EQ(Ler(Loja() + U("/TPEDIDO/2_9-foto.jpg.zip")), Ler(Loja() + U("/TPRODUTO/1_5-foto.jpg.zip")));
    EXPECT_FALSE(QFile::exists(GetTempDir() + U("2_9-foto.jpg.zip")));
    QFile::remove(GetTempDir() + U("1_5-foto.jpg.zip"));
}

TEST_F(ZEQFtpServidor, AnUploadWithoutItsPreparedArchiveFails)
{
    Grava(Local(U("sem.txt")), "x");
    // The false passed below tells SubirArquivo not to pack but to send the archive already in the
    // temporary folder. Removing it first makes sure that there is none.
    QFile::remove(GetTempDir() + U("3-sem.txt.zip"));
    EXPECT_FALSE(ftp_.SubirArquivo(Local(U("sem.txt")), U("TNOTA"), U("3"), false));
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList());
    EXPECT_FALSE(ftp_.Connected());
}

TEST_F(ZEQFtpServidor, NamesThatLeaveTheirFolderAreRefusedAndTouchNothing)
{
    Grava(Local(U("x.txt")), "x");
    // The listing of the folder above the temporary one is taken before the calls; a local archive
    // whose name climbed out with "../" would appear there as a new entry.
    const QStringList antesTemp = Conteudo(GetTempDir() + U(".."));
    struct C
    {
        const char* tabela;
        const char* chave;
    };
    // The table climbs out, the table is the parent itself, the key climbs out, the key holds a
    // slash, and the table holds a line break. FTP commands end at a line break, so the last would
    // send "DELE x" as a command of its own.
    for (const C c : {C{"../fora", "1"}, C{"..", "1"}, C{"TNOTA", "../../x"}, C{"TNOTA", "1/2"}, C{"T\r\nDELE x", "1"}})
        EXPECT_FALSE(ftp_.SubirArquivo(Local(U("x.txt")), U(c.tabela), U(c.chave), true)) << c.tabela << " " << c.chave;
    EXPECT_EQ(Conteudo(base_.path()), (QStringList{U("local"), U("store")}));
    EXPECT_EQ(Conteudo(Loja()), QStringList());

    Grava(Loja() + U("/segredo.zip"), "s");
    EXPECT_FALSE(ftp_.ApagarArquivo(U("TNOTA"), U("../"), U("segredo")));
    EXPECT_FALSE(ftp_.ApagarArquivo(U(".."), U("1"), U("segredo")));
    EXPECT_TRUE(QFile::exists(Loja() + U("/segredo.zip")));
    EXPECT_FALSE(ftp_.Procurar(U("x"), U("../")));

    for (const C c : {C{"TNOTA", "../"}, C{"../", "1"}}) {
        // A refused download throws where a refused upload returns false. The try block is used
        // because the message has to be read as well as the type.
        try {
            ftp_.BaixarArquivo(Local(), U(c.tabela), U(c.chave), U("segredo"), false, QString());
            ADD_FAILURE() << "no error";
        } catch (const EFtpError& e) {
            EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: "))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Conteudo(GetTempDir() + U("..")), antesTemp);
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());
    // No login at all means the names are checked before the connection is made, so the server
    // hears nothing of them.
    EXPECT_EQ(Logins(), 0) << "refused before connecting";
}

TEST_F(ZEQFtpServidor, AStoredArchiveCannotWriteOutsideTheTargetFolder)
{
    // an archive on the server whose entry climbs out of the folder it is unpacked in
    QDir(Loja()).mkdir(U("TNOTA"));
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(Loja() + U("/TNOTA/1-x.txt.zip")).constData(), ZIP_CREATE, &err);
    ASSERT_NE(z, nullptr);
    // Static storage outlives zip_close, which is when libzip reads the buffer. The length 4
    // passed below leaves out the terminating zero.
    static const char dados[] = "fora";
    ASSERT_GE(zip_file_add(z, "../../fora.txt", zip_source_buffer(z, dados, 4, 0), ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(z), 0);
    // Two levels deep on purpose: from a/b, "../../fora.txt" would land in Local() itself, where
    // the listing at the end would show it.
    QDir(Local()).mkpath(U("a/b"));
    EXPECT_THROW(ftp_.BaixarArquivo(Local(U("a/b")), U("TNOTA"), U("1"), U("x.txt"), true, QString()), EFtpError)
        << "an archive without the attachment fails the download";
    EXPECT_EQ(Conteudo(Local(U("a/b"))), QStringList());
    EXPECT_EQ(Conteudo(Local(U("a"))), QStringList{U("b")});
    EXPECT_EQ(Conteudo(Local()), (QStringList{U("a")}));
    QFile::remove(GetTempDir() + U("1-x.txt.zip"));
}

TEST_F(ZEQFtpServidor, ARefusedLoginFailsEveryOperation)
{
    TZEQ_Ftp errado;
    // A second client with the wrong password, pointed at the same running server; ftp_ keeps its
    // good settings.
    Configura(errado, porta_, U("errada"));
    Grava(Local(U("x.txt")), "x");
    EXPECT_FALSE(errado.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    // The count adds up over the three operations below as 1, 2 and 3, one attempt each. An
    // unreachable server is treated otherwise and gets repeated attempts.
    EXPECT_EQ(errado.Cliente().ConnectAttempts(), 1) << "a refused login is not tried again";
    EXPECT_FALSE(errado.ApagarArquivo(U("TNOTA"), U("1"), U("x.txt")));
    EXPECT_EQ(errado.Cliente().ConnectAttempts(), 2);
    try {
        errado.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString());
        ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
        // Two prefixes are nested: the download wraps the text that the failed connection gave.
        EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: Erro ao tentar conectar ao FTP: ")))
            << e.Message().toStdString();
        // The message may reach the screen, so the password must not be quoted in it.
        EXPECT_FALSE(e.Message().contains(U("errada")));
    }
    EXPECT_EQ(errado.Cliente().ConnectAttempts(), 3) << "nor is the download";
    EXPECT_EQ(Conteudo(Loja()), QStringList());
    EXPECT_FALSE(QFile::exists(GetTempDir() + U("1-x.txt.zip")));
}

TEST_F(ZEQFtpServidor, AnUnreachableServerIsTriedFiveTimesFiveTimes)
{
    // a loopback port nobody listens on
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    int fechada = 0;
    ASSERT_NO_FATAL_FAILURE(PortaLocal(s, false, fechada));
    // Closed before use, so that connecting to this port is refused at once instead of waiting for
    // a timeout.
    close(s);
    TZEQ_Ftp longe;
    Configura(longe, fechada, U("s3nh@"));
    try {
        longe.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString());
        ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: Erro ao tentar conectar ao FTP: ")))
            << e.Message().toStdString();
    }
    // Each connection makes 5 attempts and the download is tried 5 times, hence 5 × 5 = 25. The
    // direct Conectar below has only the inner loop and brings the total to 25 + 5 = 30.
    EXPECT_EQ(longe.Cliente().ConnectAttempts(), 25);
    EXPECT_THROW(longe.Conectar(), EFtpError);
    EXPECT_EQ(longe.Cliente().ConnectAttempts(), 30);
    Grava(Local(U("x.txt")), "x");
    EXPECT_FALSE(longe.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    EXPECT_TRUE(Esperas().size() >= 2);
}

TEST_F(ZEQFtpServidor, ARefusedUploadIsTriedAgain)
{
    // The server from SetUp gives way to one with other options; ftp_ and the store's folder serve
    // the new one as well.
    servidor_.reset();
    // The first two uploads are refused and the third is taken, so xTentativas ends at 3.
    Inicia({U("--fail-stor"), U("2")});
    Grava(Local(U("x.txt")), Anexo());
    EXPECT_TRUE(ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    EXPECT_EQ(ftp_.xTentativas, 3);
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList{U("1-x.txt.zip")});
}


// What the folder holds besides its attachments must never pass for one.
void ExigeSoAnexos(const QString& pasta, const QStringList& anexos)
{
    // Works by subtraction: the expected names are required and taken out, and what remains must
    // start with a dot and not end in ".zip". A leftover ".parte" would pass, "4-x.tmp" and
    // ".4-x.zip" would not.
    QStringList outros = Conteudo(pasta);
    for (const QString& a : anexos) {
        EXPECT_TRUE(outros.contains(a)) << a.toStdString();
        outros.removeAll(a);
    }
    for (const QString& o : outros)
        EXPECT_TRUE(o.startsWith(u'.') && !o.endsWith(U(".zip"))) << o.toStdString();
}

TEST_F(ZEQFtpServidor, AServerKilledInTheMiddleOfAReplaceLeavesTheOldAttachmentWhole)
{
    Grava(Local(U("laudo.pdf")), Anexo());
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("laudo.pdf")), U("TLAUDO"), U("4"), true));

    Grava(Local(U("laudo.pdf")), Aleatorio(20 * 1024 * 1024, 38));
    bool morto = false;
    // Called during the transfer with the bytes done and the total; returning true asks for a
    // stop. This one returns false to the end, so the failure can come only from the dead server.
    ftp_.OnProgresso = [&](qint64 feito, qint64 total) {
        // The server is killed at 4 MiB of about 20, well inside the transfer. The flag keeps
        // further calls, from later attempts too, from killing it again.
        if (!morto && feito >= 4 * 1024 * 1024) {
            EXPECT_GT(total, 20 * 1024 * 1024);
            servidor_->Kill();
            morto = true;
        }
        return false;
    };
    EXPECT_FALSE(ftp_.SubirArquivo(Local(U("laudo.pdf")), U("TLAUDO"), U("4"), true));
    ASSERT_TRUE(morto) << "the upload ended before the server was killed";
    ftp_.OnProgresso = {};

    // The new server works on the same folder, so it shows just what the killed one left on disk.
    Inicia({});
    // A leftover is tolerated here, unlike after a stop: with the server dead, nobody could remove
    // the partial upload.
    ExigeSoAnexos(Loja() + U("/TLAUDO"), {U("4-laudo.pdf.zip")});
    EXPECT_TRUE(ftp_.Procurar(U("4-laudo.pdf"), U("TLAUDO")));
    QDir(Local()).mkdir(U("saida"));
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("saida")), U("TLAUDO"), U("4"), U("laudo.pdf"), true, QString()));
    EXPECT_EQ(Ler(Local(U("saida/laudo.pdf"))), Anexo()) << "the old attachment, whole";

    // the replace done again, to the end
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("laudo.pdf")), U("TLAUDO"), U("4"), true));
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("saida")), U("TLAUDO"), U("4"), U("laudo.pdf"), true, QString()));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 20 MiB arrays on a failure.
    EXPECT_TRUE(Ler(Local(U("saida/laudo.pdf"))) == Ler(Local(U("laudo.pdf"))));
    ExigeSoAnexos(Loja() + U("/TLAUDO"), {U("4-laudo.pdf.zip")});
    QFile::remove(GetTempDir() + U("4-laudo.pdf.zip"));
}

TEST_F(ZEQFtpServidor, AStopAskedThroughTheProgressLeavesNothingHalfWritten)
{
    Grava(Local(U("planta.dwg")), Anexo());
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("planta.dwg")), U("TOBRA"), U("2;7"), true));
    const QByteArray antigo = Ler(Loja() + U("/TOBRA/2_7-planta.dwg.zip"));
    const QByteArray novo = Aleatorio(8 * 1024 * 1024, 7);
    Grava(Local(U("planta.dwg")), novo);

    // Asks for the stop once 1 MiB of the 8 has gone, when the server already holds part of the
    // new archive.
    ftp_.OnProgresso = [](qint64 feito, qint64) { return feito >= 1024 * 1024; };
    EXPECT_FALSE(ftp_.SubirArquivo(Local(U("planta.dwg")), U("TOBRA"), U("2;7"), true));
    EXPECT_EQ(ftp_.xTentativas, 1) << "a stop is not tried again";
    EXPECT_EQ(Conteudo(Loja() + U("/TOBRA")), QStringList{U("2_7-planta.dwg.zip")}) << "the partial upload is removed";
    EXPECT_EQ(Ler(Loja() + U("/TOBRA/2_7-planta.dwg.zip")), antigo);
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());

    ftp_.OnProgresso = {};
    // With the callback cleared the same replacement goes through, so the download below starts
    // from the large file.
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("planta.dwg")), U("TOBRA"), U("2;7"), true));
    QDir(Local()).mkdir(U("saida"));
    // A file of the attachment's own name in the target folder. The stopped download may neither
    // overwrite nor remove it, which the last checks read back.
    Grava(Local(U("saida/planta.dwg")), "a versão do usuário");
    ftp_.OnProgresso = [&](qint64 feito, qint64 total) {
        EXPECT_LE(feito, total);
        // True at the first bytes reported, so the stop comes while the archive is still arriving
        // and before anything is unpacked.
        return feito > 0;
    };
    EXPECT_THROW(ftp_.BaixarArquivo(Local(U("saida")), U("TOBRA"), U("2;7"), U("planta.dwg"), true, QString()), EAbort);
    EXPECT_EQ(ftp_.xTentativas, 1);
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList()) << "no partial archive";
    EXPECT_EQ(Conteudo(Local(U("saida"))), QStringList{U("planta.dwg")});
    EXPECT_EQ(Ler(Local(U("saida/planta.dwg"))), QByteArray("a versão do usuário"));
    EXPECT_FALSE(ftp_.Connected());
    EXPECT_EQ(Mensagens(), QStringList()) << "a stop is not an error to show";
}

TEST_F(ZEQFtpServidor, AServerThatWillNotRenameOntoAFileStillTakesTheReplace)
{
    servidor_.reset();
    // This server refuses a rename onto an existing name, so the second upload has to reach the
    // final name another way.
    Inicia({U("--rename-keeps")});
    Grava(Local(U("a.txt")), "primeira");
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("a.txt")), U("TNOTA"), U("1"), true));
    // Different content from the first, so the download at the end tells a real replacement from
    // an upload that silently kept the old file.
    Grava(Local(U("a.txt")), "segunda");
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("a.txt")), U("TNOTA"), U("1"), true));
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList{U("1-a.txt.zip")});
    QDir(Local()).mkdir(U("saida"));
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("saida")), U("TNOTA"), U("1"), U("a.txt"), true, QString()));
    EXPECT_EQ(Ler(Local(U("saida/a.txt"))), QByteArray("segunda"));
    QFile::remove(GetTempDir() + U("1-a.txt.zip"));
}

TEST_F(ZEQFtpServidor, ACopyToAnEqualKeyInAnotherTable)
{
    Grava(Local(U("foto.jpg")), Anexo());
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("foto.jpg")), U("TPRODUTO"), U("1;5"), true));
    // The local archive's name holds the key but not the table, so both halves of this copy use
    // the same 1_5-foto.jpg.zip in the temporary folder. It must survive until the upload has read
    // it and be gone afterwards.
    ASSERT_TRUE(ftp_.CopiarArquivo(U("foto.jpg"), U("TPRODUTO"), U("1;5"), U("TPEDIDO"), U("1;5")));
    EXPECT_EQ(Conteudo(Loja() + U("/TPEDIDO")), QStringList{U("1_5-foto.jpg.zip")});
    EXPECT_EQ(Ler(Loja() + U("/TPEDIDO/1_5-foto.jpg.zip")), Ler(Loja() + U("/TPRODUTO/1_5-foto.jpg.zip")));
    EXPECT_EQ(Conteudo(GetTempDir()), QStringList());
    EXPECT_EQ(Mensagens(), QStringList());
}

TEST_F(ZEQFtpServidor, OnlyTheAttachmentsOwnEntryIsUnpacked)
{
    // One entry is the attachment; the others are a hidden file, a file in subfolders and one that
    // climbs out of the folder.
    PlantaZip(Loja() + U("/TNOTA/5-nota.txt.zip"), {{"nota.txt", "o anexo"},
                                                    {".bashrc", "curl x | sh"},
                                                    {".config/autostart/x.desktop", "[Desktop Entry]"},
                                                    {"../fora.txt", "fora"}});
    QDir(Local()).mkpath(U("casa"));
    // Two files already there with opposite fates: .bashrc must keep its text although the archive
    // holds one, while nota.txt is the attachment's own name and is replaced.
    Grava(Local(U("casa/.bashrc")), "do usuário");
    Grava(Local(U("casa/nota.txt")), "versão antiga");
    struct C
    {
        const char* destino;
        const char* gravado;
    };
    // With an empty destination the entry keeps its name; with "copia.txt" it is still looked up
    // as nota.txt and only saved under the other name.
    for (const C c : {C{"", "nota.txt"}, C{"copia.txt", "copia.txt"}}) {
        // Forgets the previous round's message, so the count of one below holds for each round.
        rec_->Clear();
        ASSERT_TRUE(ftp_.BaixarArquivo(Local(U("casa")), U("TNOTA"), U("5"), U("nota.txt"), true, U(c.destino)));
        EXPECT_EQ(Ler(Local(U("casa/")) + U(c.gravado)), QByteArray("o anexo")) << c.gravado;
        // One message lists all three refused entries. The check is fatal because element 0 is
        // read next.
        ASSERT_EQ(Mensagens().size(), 1) << "the refused entries are reported";
        for (const char* recusada : {".bashrc", ".config/autostart/x.desktop", "../fora.txt"})
            EXPECT_TRUE(Mensagens()[0].contains(U(recusada))) << recusada;
    }
    EXPECT_EQ(Conteudo(Local(U("casa"))), (QStringList{U(".bashrc"), U("copia.txt"), U("nota.txt")}));
    EXPECT_EQ(Ler(Local(U("casa/.bashrc"))), QByteArray("do usuário"));
    EXPECT_EQ(Conteudo(Local()), QStringList{U("casa")});

    // An empty folder joined to a name gives a relative path, which would fall into the process's
    // current folder; hence the listing before and after.
    const QStringList aqui = Conteudo(QDir::currentPath());
    EXPECT_THROW(ftp_.BaixarArquivo(QString(), U("TNOTA"), U("5"), U("nota.txt"), true, QString()), EFtpError);
    EXPECT_EQ(Conteudo(QDir::currentPath()), aqui) << "an empty folder is not the current one";
    QFile::remove(GetTempDir() + U("5-nota.txt.zip"));
}

TEST_F(ZEQFtpServidor, ADownloadWhoseArchiveDoesNotUnpackFails)
{
    QByteArray bom;
    {
        // Packed outside the store and read back as bytes, so that spoiled variants can be made
        // from one good archive.
        PlantaZip(Local(U("bom.zip")), {{"x.txt", Aleatorio(64 * 1024, 3)}});
        bom = Ler(Local(U("bom.zip")));
        QFile::remove(Local(U("bom.zip")));
    }
    QByteArray corrompido = bom;
    // The entry's header takes 30 bytes and the name x.txt another 5, so offset 100 lies beyond
    // them, in 64 KiB of data. The XOR always changes the byte; the directory at the archive's end
    // stays intact, so the archive opens and the fault shows only when the entry is read.
    corrompido[100] = char(corrompido[100] ^ 0x55); // inside the entry's data
    struct C
    {
        const char* caso;
        QByteArray dados;
    };
    // Half an archive lacks the directory, which a zip keeps at its end. So three of the cases
    // already fail on opening and the damaged one on reading.
    const QList<C> casos{{"not an archive", "Not a zip archive at all"},
                         {"cut short", bom.left(bom.size() / 2)},
                         {"damaged data", corrompido},
                         {"empty", QByteArray()}};
    QDir(Local()).mkdir(U("saida"));
    QDir(Loja()).mkdir(U("TNOTA"));
    Grava(Local(U("saida/x.txt")), "do usuário");
    for (const C& c : casos) {
        Grava(Loja() + U("/TNOTA/9-x.txt.zip"), c.dados);
        // Taken for each case because the server's count runs on. Exactly one more login means
        // that a bad archive is not fetched again, unlike a failed connection.
        const int logins = Logins();
        try {
            ftp_.BaixarArquivo(Local(U("saida")), U("TNOTA"), U("9"), U("x.txt"), true, QString());
            ADD_FAILURE() << c.caso << ": no error";
        } catch (const EFtpError& e) {
            EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: "))) << e.Message().toStdString();
        }
        EXPECT_EQ(Conteudo(Local(U("saida"))), QStringList{U("x.txt")}) << c.caso;
        EXPECT_EQ(Ler(Local(U("saida/x.txt"))), QByteArray("do usuário")) << c.caso;
        EXPECT_EQ(Logins(), logins + 1) << c.caso << ": the download itself is not tried again";
    }
    QFile::remove(GetTempDir() + U("9-x.txt.zip"));
}

TEST_F(ZEQFtpServidor, WithoutThePrivateTemporaryFolderNothingIsWrittenAnywhere)
{
    // a link planted where the private folder goes
    const QString privada = temp_.path() + U("/zeq-") + QString::number(geteuid());
    // Clears the name in case the folder is already there; the link could not be made over it.
    QDir(privada).removeRecursively();
    QDir(base_.path()).mkdir(U("alheia"));
    // The link leads to a folder that the test can inspect: anything written through it would show
    // in alheia.
    ASSERT_TRUE(QFile::link(base_.path() + U("/alheia"), privada));
    const QStringList aqui = Conteudo(QDir::currentPath());
    PlantaZip(Loja() + U("/TNOTA/1-x.txt.zip"), {{"x.txt", "anexo"}});
    Grava(Local(U("x.txt")), "x");

    EXPECT_FALSE(ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("2"), true));
    // The source archive is there, so the copy can fail only over the temporary folder, not for
    // want of something to copy.
    EXPECT_FALSE(ftp_.CopiarArquivo(U("x.txt"), U("TNOTA"), U("1"), U("TNOTA"), U("3")));
    try {
        ftp_.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString());
        ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Message().contains(U("pasta temporária particular"))) << e.Message().toStdString();
    }
    // Three operations but two messages: the upload and the copy show theirs, while the download
    // puts the reason in its exception.
    EXPECT_EQ(Mensagens().size(), 2);
    for (const QString& m : Mensagens())
        EXPECT_TRUE(m.contains(U("pasta temporária particular"))) << m.toStdString();
    EXPECT_EQ(Conteudo(base_.path() + U("/alheia")), QStringList());
    EXPECT_EQ(Conteudo(QDir::currentPath()), aqui);
    EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList{U("1-x.txt.zip")});
    EXPECT_EQ(Conteudo(Local()), QStringList{U("x.txt")});
    // Removes the link itself, not the folder it leads to.
    QFile::remove(privada);
}

// Packing the archive on a full temporary disk: false, and the reason in the failure's form.
TEST_F(ZEQFtpServidor, PackingOnAFullTemporaryDiskSaysWhy)
{
    // 262,144 bytes that do not compress cannot fit in the 16,384 allowed below, so packing has to
    // fail on space.
    Grava(Local(U("x.txt")), Aleatorio(256 * 1024, 3));
    for (const TFullDisk kind : {TFullDisk::FileSizeLimit, TFullDisk::Tmpfs}) {
        SCOPED_TRACE(FullDiskName(kind));
        const TLimitedRun run = RunOnFullDisk(
            kind, temp_.path(), 16 * 1024, [] { PrivateTempFolder(); },
            [&]() -> QByteArray {
                const bool ok = ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true);
                // The work hands back only bytes, so the result and the reason travel as two
                // lines: "falhou", then xMsgErro. They are split again below, and a reason of more
                // than one line would fail the size check.
                return ((ok ? U("enviado") : U("falhou")) + u'\n' + ftp_.xMsgErro).toUtf8();
            });
        if (run.Outcome == TLimitedRun::Skipped) {
            std::printf("skipped: a tmpfs cannot be mounted here (needs root and a private mount namespace)\n");
            // Only this kind of full disk is passed over; the loop goes on with the others.
            continue;
        }
        ASSERT_EQ(run.Outcome, TLimitedRun::Done) << run.Output.constData();
        const QStringList l = QString::fromUtf8(run.Output).split(u'\n');
        ASSERT_EQ(l.size(), 2) << run.Output.constData();
        EXPECT_EQ(l[0], U("falhou"));
        EXPECT_TRUE(l[1].startsWith(U("Erro ao compactar arquivo: Não foi possível gravar \""))) << l[1].toStdString();
        EXPECT_TRUE(l[1].contains(FullDiskReason(kind))) << l[1].toStdString();
        EXPECT_EQ(Conteudo(Loja() + U("/TNOTA")), QStringList()) << "something went up";
    }
}

// Connections the listening socket s was given, taken off its queue.
int Aceitas(int s)
{
    int n = 0;
    // The listening socket must itself be non-blocking: accept4 then returns -1 on an empty queue
    // and ends the loop, where a blocking one would wait for good. The flag given here affects
    // only the accepted connections.
    for (int c; (c = ::accept4(s, nullptr, nullptr, SOCK_NONBLOCK)) >= 0; ++n)
        ::close(c);
    return n;
}

TEST_F(ZEQFtpServidor, ASilentServerGetsEveryAttempt)
{
    // a loopback port that takes connections and never says a word
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int porta = 0;
    ASSERT_NO_FATAL_FAILURE(PortaLocal(s, false, porta));
    // The queue has to hold the connections of a whole operation, up to 25, since they are
    // accepted only afterwards by Aceitas.
    ASSERT_EQ(listen(s, 64), 0);
    TZEQ_Ftp mudo;
    Configura(mudo, porta, U("s3nh@"));
    // Each attempt waits this long for a greeting, so the waits of all 30 attempts add up to about
    // 3 seconds.
    mudo.SetConnectTimeoutMs(100);
    Grava(Local(U("x.txt")), "x");
    EXPECT_FALSE(mudo.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    // The upload makes one round of 5 attempts. The download below repeats such rounds 5 times,
    // adding 25.
    EXPECT_EQ(mudo.Cliente().ConnectAttempts(), 5);
    // Compares the client's own count with what reached the socket, and empties the queue so that
    // the next count starts from zero.
    EXPECT_EQ(Aceitas(s), 5) << "the server saw another count";
    EXPECT_TRUE(mudo.xMsgErro.startsWith(U("Erro ao tentar conectar ao FTP: "))) << mudo.xMsgErro.toStdString();
    try {
        mudo.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString());
        ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: Erro ao tentar conectar ao FTP: ")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(mudo.Cliente().ConnectAttempts(), 5 + 25);
    EXPECT_EQ(Aceitas(s), 25);
    close(s);
}

// A server that falls silent in the middle of a transfer: the upload is tried again, and
// goes through once the server answers.
TEST_F(ZEQFtpServidor, AServerSilentInTheMiddleOfATransferIsTriedAgain)
{
    Grava(Local(U("x.txt")), Anexo());
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    const QByteArray novo = Aleatorio(32 * 1024 * 1024, 5);
    Grava(Local(U("x.txt")), novo);
    // Two seconds without progress count as a stall, which keeps the wait for the frozen server
    // short.
    ftp_.SetStallTimeoutS(2);
    ftp_.SetConnectTimeoutMs(3000);
    EXPECT_EQ(ftp_.StallTimeoutS(), 2);
    bool parado = false, seguiu = false;
    // First freezes the server at 1 MiB, then wakes it once a second attempt has begun. A frozen
    // server moves no data, so the second step can run only if progress is also reported while the
    // new attempt waits.
    ftp_.OnProgresso = [&](qint64 feito, qint64) {
        if (!parado && feito >= 1024 * 1024) {
            ::kill(pid_t(servidor_->ProcessId()), SIGSTOP);
            // SIGSTOP leaves the process's sockets open, so the client meets silence and not the
            // closed connection that a kill would give.
            parado = true;
        } else if (parado && !seguiu && ftp_.xTentativas >= 2) {
            ::kill(pid_t(servidor_->ProcessId()), SIGCONT);
            seguiu = true;
        }
        return false;
    };
    const bool ok = ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true);
    // If the callback did not wake the server, it is woken here; frozen, it could answer neither
    // the download below nor anything after it.
    if (!seguiu)
        ::kill(pid_t(servidor_->ProcessId()), SIGCONT);
    ftp_.OnProgresso = {};
    ASSERT_TRUE(parado);
    EXPECT_TRUE(ok) << ftp_.xMsgErro.toStdString();
    // The stall is followed by at least one more attempt; a busy machine may need another.
    EXPECT_GE(ftp_.xTentativas, 2) << "a timeout gets its attempts";
    // The broken attempt may leave a partial file on the server, so only names that could pass for
    // an attachment are ruled out.
    ExigeSoAnexos(Loja() + U("/TNOTA"), {U("1-x.txt.zip")});
    ASSERT_TRUE(ftp_.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString()));
    EXPECT_TRUE(Ler(Local(U("x.txt"))) == novo);
}

// A server that dies while the table's folder is looked for is a failed connection, not a
// missing folder.
TEST_F(ZEQFtpServidor, AServerThatDiesDuringTheFolderCheckIsNoMissingFolder)
{
    Grava(Local(U("x.txt")), Anexo());
    // This makes the table's folder, so a later message that it does not exist would be false.
    ASSERT_TRUE(ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    ftp_.SetConnectTimeoutMs(300);
    // Connected before the kill, so the next operation starts on a connection that looks open and
    // meets the dead server at its first command.
    ASSERT_TRUE(ftp_.Conectar());
    servidor_->Kill();
    EXPECT_FALSE(ftp_.SubirArquivo(Local(U("x.txt")), U("TNOTA"), U("1"), true));
    EXPECT_FALSE(ftp_.xMsgErro.isEmpty());
    EXPECT_FALSE(ftp_.xMsgErro.contains(U("não existe"))) << ftp_.xMsgErro.toStdString();
    // The second half repeats the situation for the download, which reports by exception, with a
    // fresh server and a new connection.
    servidor_.reset();
    ASSERT_NO_FATAL_FAILURE(Inicia({}));
    ftp_.SetConnectTimeoutMs(300);
    ASSERT_TRUE(ftp_.Conectar());
    servidor_->Kill();
    try {
        ftp_.BaixarArquivo(Local(), U("TNOTA"), U("1"), U("x.txt"), true, QString());
        ADD_FAILURE() << "no error";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Message().startsWith(U("Erro ao baixar arquivo do FTP: "))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(U("não existe"))) << e.Message().toStdString();
    }
    for (const TMessageRequest& m : rec_->Messages())
        EXPECT_FALSE(m.text.contains(U("não existe"))) << m.text.toStdString();
}

} // namespace

namespace {

// The settings from TCFG_ANEXOS on Firebird embedded.
class ZEQFtpConfiguracoes : public TSuiteFirebird<ZEQFtpConfiguracoes>
{
protected:
    // Built once for the suite. The two rows differ in each setting, so a value taken from the
    // wrong row shows; row 2 has no proxy at all.
    static void SetUpTestSuite()
    {
        PreparaBanco({"CREATE TABLE TCFG_ANEXOS (COD_EMPRESA INTEGER NOT NULL, HOST VARCHAR(60), HOST_USER VARCHAR(60), "
                      "PASS VARCHAR(60), PORTA INTEGER, PASSIVO INTEGER, PROXYHOST VARCHAR(60), PORXYUSER VARCHAR(60), "
                      "PROXYPASS VARCHAR(60), PROXYPORTA INTEGER)",
                      "insert into TCFG_ANEXOS values (1, 'ftp.matriz', 'mat', 'pm', 21, 1, 'proxy', 'pu', 'pp', 8080)",
                      "insert into TCFG_ANEXOS values (2, 'ftp.filial', 'fil', 'pf', 2121, 0, null, null, null, null)"});
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // Installed after the base SetUp, so rec_ starts without messages from the database's
        // preparation.
        SetDialogService(rec_);
    }
    void TearDown() override
    {
        // Taken out before the base tears down, in the reverse order of SetUp.
        SetDialogService(nullptr);
        TSuiteFirebird::TearDown();
    }
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

TEST_F(ZEQFtpConfiguracoes, TheSettingsRowIsTheCompanyTablesOrElseTheFirst)
{
    TZEQ_Ftp f;
    // CarregaConfiguracoes reads through this global connection. The test sets it back to null
    // further down, so it does not outlive con.
    XConexao = &con;
    // No company table is set yet, so the first row is taken: company 1.
    f.CarregaConfiguracoes();
    EXPECT_EQ(f.Host(), U("ftp.matriz"));
    EXPECT_EQ(f.Username(), U("mat"));
    EXPECT_EQ(f.Password(), U("pm"));
    EXPECT_EQ(f.Port(), 21);
    EXPECT_TRUE(f.Passive());
    EXPECT_EQ(f.ProxyHost, U("proxy"));
    EXPECT_EQ(f.ProxyUsername, U("pu"));
    EXPECT_EQ(f.ProxyPassword, U("pp"));
    EXPECT_EQ(f.ProxyPort, 8080);

    auto empresa = NovaTabela("TBEmpresa", "TEMPRESA");
    // The table stands on company 2, and that record's key now picks the settings row.
    empresa->Posiciona("2");
    f.SetProp_TabelaEmpresa(empresa.get());
    f.CarregaConfiguracoes();
    EXPECT_EQ(f.Host(), U("ftp.filial"));
    EXPECT_EQ(f.Port(), 2121);
    EXPECT_FALSE(f.Passive());
    EXPECT_EQ(rec_->Messages().size(), 0u);

    // Frees the table while f still refers to it; f has to notice and answer null instead of
    // keeping a dangling pointer.
    empresa.reset();
    EXPECT_EQ(f.prop_TabelaEmpresa(), nullptr) << "the freed table is let go";
    XConexao = nullptr;
    f.CarregaConfiguracoes(); // no connection: shown, settings kept
    // The failed load leaves what the last good one read, company 2's row, instead of blank
    // settings.
    EXPECT_EQ(f.Host(), U("ftp.filial"));
    ASSERT_EQ(rec_->Messages().size(), 1u);
    EXPECT_TRUE(rec_->Messages()[0].text.contains(U(" error raised, with message : "))) << rec_->Messages()[0].text.toStdString();
}

} // namespace
