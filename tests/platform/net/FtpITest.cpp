// The FTP client against a real server (tests/peers/ftp_server.py): progress and abort,
// active mode, and a TLS login that is either had or refused, never dropped.
#include "platform/net/Ftp.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs TFtpClient against a Python FTP server started for each test and checks both sides: what
// the client returns or throws, and what ends up in the server's folder. A test first calls
// Inicia, which starts the server, learns its port and fills in the client's settings; after that
// the client can be used. Local files and the served folder share one temporary directory, so
// results can be compared straight on disk.
QString U(const char* s) { return QString::fromUtf8(s); }

class FtpServidor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        // The server gets a subfolder as its root, so source files and downloads kept beside it
        // don't show up in listings.
        QDir(base_.path()).mkdir(U("store"));
    }
    // Sets only the address, login and timeout. Other settings, such as Tls or Passive, keep their
    // values when a test starts a second server.
    void Inicia(const QStringList& extras = {})
    {
        servidor_ = std::make_unique<TPythonPeer>(PeerScript(U("ftp_server.py")),
                                                  QStringList{U("--root"), Loja(), U("--user"), U("u"),
                                                              U("--password"), U("p")} + extras);
        ASSERT_TRUE(servidor_->WaitForLine(U("PORT "))) << servidor_->Errors().toStdString();
        // The port is whatever the server announces: "PORT 2121" loses its first five characters
        // and gives 2121.
        const int porta = servidor_->Lines().filter(QRegularExpression(U("^PORT "))).value(0).mid(5).toInt();
        ASSERT_TRUE(servidor_->WaitReady());
        ftp_.Settings().Host = U("127.0.0.1");
        ftp_.Settings().Port = porta;
        ftp_.Settings().User = U("u");
        ftp_.Settings().Password = U("p");
        ftp_.Settings().ConnectTimeoutMs = 3000;
    }
    QString Loja() const { return base_.path() + U("/store"); }
    // A running total for the current server, so a test compares it before and after a step.
    int Logins()
    {
        servidor_->WaitForLine(U("\x01"), 300); // drains what arrived
        return int(servidor_->Lines().filter(QRegularExpression(U("^LOGIN "))).size());
    }
    QString Arquivo(const QString& nome, qsizetype tamanho)
    {
        QByteArray b(tamanho, '\0');
        // The pattern repeats every 251 bytes, a prime, so it doesn't line up with power-of-two
        // buffers: a 1024-byte block put in the wrong place is off by 20 in the pattern and the
        // comparison sees it.
        for (qsizetype i = 0; i < tamanho; ++i)
            b[i] = char(i * 7 % 251);
        QFile f(base_.path() + u'/' + nome);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return f.fileName();
    }
    // A self-signed certificate for 127.0.0.1: {certificate, key}.
    QStringList Certificado()
    {
        const QString c = base_.path() + U("/cert.pem"), k = base_.path() + U("/key.pem");
        QProcess p;
        // The key is left without a passphrase so that the server can load it unattended, and the
        // address goes into subjectAltName because the client connects by IP.
        p.start(U("/usr/bin/openssl"), {U("req"), U("-x509"), U("-newkey"), U("rsa:2048"), U("-nodes"), U("-keyout"), k,
                                        U("-out"), c, U("-days"), U("1"), U("-subj"), U("/CN=127.0.0.1"),
                                        U("-addext"), U("subjectAltName=IP:127.0.0.1")});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return {c, k};
    }

    // Destroyed in reverse order: the client goes first, then the server, and the folder they use
    // last.
    QTemporaryDir base_;
    std::unique_ptr<TPythonPeer> servidor_;
    TFtpClient ftp_;
};

TEST_F(FtpServidor, ProgressRunsFromBeginToEndAndAWorkHandlerCanAbort)
{
    Inicia();
    const QString grande = Arquivo(U("grande.bin"), 3 * 1024 * 1024 + 17);
    QStringList eventos;
    qint64 ultimo = 0;
    ftp_.OnWorkBegin = [&](TFtpDirection d, qint64 total) {
        eventos << (d == TFtpDirection::Upload ? U("begin up ") : U("begin down ")) + QString::number(total);
    };
    ftp_.OnWork = [&](TFtpDirection, qint64 n) {
        // The count is a running total for the transfer, not the size of the last block. Returning
        // false lets the transfer go on.
        EXPECT_GE(n, ultimo);
        ultimo = n;
        return false;
    };
    ftp_.OnWorkEnd = [&](TFtpDirection) { eventos << U("end ") + QString::number(ultimo); };
    ftp_.Connect();
    ftp_.MakeFolder(U("/T"));
    ftp_.Upload(grande, U("/T/g.bin"));
    // The download counts from zero again; without this its first report would fall below the
    // upload's final total and fail the check in OnWork.
    ultimo = 0;
    ftp_.Download(U("/T/g.bin"), base_.path() + U("/volta.bin"));
    // 3 * 1024 * 1024 + 17 = 3145745; the odd 17 bytes make the last block a partial one.
    EXPECT_EQ(eventos, (QStringList{U("begin up 3145745"), U("end 3145745"), U("begin down 3145745"),
                                   U("end 3145745")}));
    QFile a(grande), b(base_.path() + U("/volta.bin"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());

    // Aborts at the first report above zero, so the transfer is cut once data has moved and not
    // before it starts.
    ftp_.OnWork = [](TFtpDirection, qint64 n) { return n > 0; };
    EXPECT_THROW(ftp_.Download(U("/T/g.bin"), base_.path() + U("/parcial.bin")), EFtpError);
    EXPECT_FALSE(QFile::exists(base_.path() + U("/parcial.bin"))) << "a partial download leaves no file";
    EXPECT_THROW(ftp_.Upload(grande, U("/T/outro.bin")), EFtpError);
    ftp_.OnWork = {};
    // The two names are g.bin and outro.bin: an aborted upload leaves its entry on the server,
    // unlike an aborted download, which leaves no local file.
    EXPECT_EQ(ftp_.ListNames(U("/T")).size(), 2) << "the connection still serves after an abort";
}

TEST_F(FtpServidor, FailuresSayWhetherTryingAgainCouldHelp)
{
    Inicia();
    ftp_.Settings().Password = U("errada");
    EXPECT_THROW(ftp_.Connect(), EFtpLoginRefused);
    ftp_.Settings().Password = U("p");

    ftp_.OnWait = [] { return true; };
    EXPECT_THROW(ftp_.ListNames(U("/")), EFtpAborted) << "stopped before any byte moved";
    ftp_.OnWait = {};

    // No Connect succeeded before this, so the operation has to log in by itself with the
    // corrected password.
    ftp_.Upload(Arquivo(U("a.txt"), 10), U("/a.txt"));
    ftp_.Upload(Arquivo(U("b.txt"), 20), U("/b.txt"));
    // Renaming onto an existing name replaces it: b.txt now has the 10 bytes of a.txt, not its own
    // 20.
    ftp_.Rename(U("/a.txt"), U("/b.txt"));
    EXPECT_EQ(ftp_.ListNames(U("/")), QStringList{U("b.txt")});
    EXPECT_EQ(QFileInfo(Loja() + U("/b.txt")).size(), 10);
    try {
        ftp_.Rename(U("/a.txt"), U("/c.txt"));
        ADD_FAILURE() << "renamed a missing file";
    } catch (const EFtpError& e) {
        // A missing file must surface as none of the three derived types, since callers tell a
        // refused login, a timeout or a stop from other failures by type.
        EXPECT_EQ(dynamic_cast<const EFtpLoginRefused*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EFtpTimeout*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EFtpAborted*>(&e), nullptr);
    }
    // Sent as it stands, the line break would end the rename command and the rest would run as a
    // DELE.
    EXPECT_THROW(ftp_.Rename(U("/b.txt"), U("/x\r\nDELE b.txt")), EFtpError);
    EXPECT_TRUE(QFile::exists(Loja() + U("/b.txt")));
}

TEST_F(FtpServidor, ActiveModeListsAndMovesFilesToo)
{
    Inicia();
    // In active mode the server opens the data connection back to the client, so listings and
    // transfers take a different path from the default.
    ftp_.Settings().Passive = false;
    ftp_.Upload(Arquivo(U("a.txt"), 100), U("/a.txt"));
    EXPECT_EQ(ftp_.ListNames(U("/")), QStringList{U("a.txt")});
    EXPECT_EQ(ftp_.ListFacts(U("/")).size(), 1);
    // A facts line ends with a semicolon, a space and the name, so the name is what follows that
    // separator.
    EXPECT_TRUE(ftp_.ListFacts(U("/")).value(0).endsWith(U("; a.txt")));
    EXPECT_TRUE(ftp_.FolderExists(U("/")));
    EXPECT_FALSE(ftp_.FolderExists(U("/nada")));
    EXPECT_THROW(ftp_.Download(U("/nada.txt"), base_.path() + U("/x")), EFtpError);
    EXPECT_THROW(ftp_.Delete(U("/nada.txt")), EFtpError);
    EXPECT_THROW(ftp_.MakeFolder(U("/x\r\nDELE a.txt")), EFtpError);
    // The user name goes out in a command at login, so it needs the same refusal of line breaks as
    // a path.
    ftp_.Settings().User = U("u\r\nDELE a.txt");
    EXPECT_THROW(ftp_.Connect(), EFtpError);
    EXPECT_TRUE(QFile::exists(Loja() + U("/a.txt"))) << "no command slipped in";
}

TEST_F(FtpServidor, TlsIsEitherHadOrTheRequestFails)
{
    Inicia(); // no TLS on this server
    ftp_.Settings().Tls = true;
    EXPECT_THROW(ftp_.Connect(), EFtpError);
    EXPECT_THROW(ftp_.Upload(Arquivo(U("a.txt"), 10), U("/a.txt")), EFtpError);
    // An empty store shows that the upload didn't go ahead over a plain connection after TLS
    // failed.
    EXPECT_TRUE(QDir(Loja()).isEmpty()) << "nothing sent in clear";

    const QStringList cert = Certificado();
    // Ends the plain server first; otherwise Inicia would start the new one while the old still
    // ran on the same folder.
    servidor_.reset();
    Inicia({U("--tls-cert"), cert[0], U("--tls-key"), cert[1]});
    ftp_.Settings().Tls = true;
    try {
        ftp_.Connect();
        ADD_FAILURE() << "a certificate nobody vouches for was taken";
    } catch (const EFtpError& e) {
        EXPECT_TRUE(e.Message().contains(U("certificate"))) << e.Message().toStdString();
    }
    // The certificate is judged before the login, so the server sees no user or password from the
    // failed attempt.
    EXPECT_EQ(Logins(), 0);
    // Being self-signed, the certificate serves as its own authority.
    ftp_.Settings().CaFile = cert[0];
    ftp_.Connect();
    EXPECT_EQ(Logins(), 1) << "logged in over TLS";

    ftp_.Disconnect();
    ftp_.Settings().Tls = false;
    EXPECT_THROW(ftp_.Connect(), EFtpError) << "the server requires TLS";
    // Still the one login from the TLS session.
    EXPECT_EQ(Logins(), 1);
}

} // namespace
