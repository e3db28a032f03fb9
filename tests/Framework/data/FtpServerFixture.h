// The attachment store's tests: a real FTP server (tests/peers/ftp_server.py) on a
// temporary root, a local folder beside it and a private temporary folder for the
// store's archives.
#pragma once
#include "Framework/data/ZEQFtp.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/ScopedTmpDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

namespace testsupport {

inline QByteArray Ler(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void Grava(const QString& arquivo, const QByteArray& dados)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

inline QStringList Conteudo(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Binds the socket s to a free loopback port and gives its number; escuta: it takes
// connections too.
inline void PortaLocal(int s, bool escuta, int& porta)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), n), 0);
    if (escuta) {
        ASSERT_EQ(listen(s, 16), 0);
    }
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
    porta = ntohs(a.sin_port);
}

class TServidorFtpTeste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        ASSERT_TRUE(temp_.isValid());
        QDir(base_.path()).mkdir(U("store"));
        QDir(base_.path()).mkdir(U("local"));
        SetDialogService(rec_);
    }
    void TearDown() override
    {
        FechaMensagem();
        SetDialogService(nullptr);
    }
    // A server on Loja() for the user "anexos", and ftp_ set to reach it.
    void Inicia(const QStringList& extras)
    {
        servidor_ = std::make_unique<TPythonPeer>(
            PeerScript(U("ftp_server.py")),
            QStringList{U("--root"), Loja(), U("--user"), U("anexos"), U("--password"), U("s3nh@")} + extras);
        ASSERT_TRUE(servidor_->WaitForLine(U("PORT "))) << servidor_->Errors().toStdString();
        porta_ = servidor_->Lines().filter(QRegularExpression(U("^PORT "))).value(0).mid(5).toInt();
        ASSERT_TRUE(servidor_->WaitReady());
        Configura(ftp_, porta_, U("s3nh@"));
    }
    static void Configura(TZEQ_Ftp& f, int porta, const QString& senha)
    {
        f.SetHost(U("127.0.0.1"));
        f.SetPort(porta);
        f.SetUsername(U("anexos"));
        f.SetPassword(senha);
        f.SetPassive(true);
        f.SetConnectTimeoutMs(3000);
    }
    QString Loja() const { return base_.path() + U("/store"); }
    QString Local(const QString& nome = {}) const { return base_.path() + U("/local/") + nome; }

    QTemporaryDir base_;
    // The store keeps its archives under fixed names in the temporary folder.
    QTemporaryDir temp_;
    TScopedTmpDir tmpdir_{temp_.path()};
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
    std::unique_ptr<TPythonPeer> servidor_;
    int porta_ = 0;
    TZEQ_Ftp ftp_;
};

} // namespace testsupport
