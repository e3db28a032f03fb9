// E-mail routines without a server: conversions, body preparation, the guards of the
// SMTP routine and the routes that need no network.
#include "Framework/functions/FuncoesEmail.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/DialogService.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Email : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDialogService(rec_);
        // Reads online_ when called, so a test can change the member later without installing a
        // new check. The lambda holds this, so it must be removed before the fixture is destroyed.
        SetVerificaConexaoInternet([this] { return online_; });
    }
    void TearDown() override
    {
        SetVerificaConexaoInternet(nullptr);
        SetDialogService(nullptr);
        // EnviarEMail chooses its route by this global. A value left over would send a later test
        // down another route.
        Xemail_UsarConfiguracaoQORParaEnvio = 0;
        // path_ was read when the fixture was built, before a test could put dir_ in front of it.
        qputenv("PATH", path_);
    }
    // Leaves to the caller the values that the guards look at. Sender and recipient are well
    // formed, so no address error gets in the way.
    bool Envia(const QString& servidor, const QString& porta, const QString& tipo, const QString& conta,
               const QString& senha, QString& erro)
    {
        return EnviaMailSistema(nullptr, "", "", "", "", "loja@x.com", "", sslvSSLv2, "Loja", servidor, porta, tipo,
                                conta, senha, "S", sslvTLSv1_2, "a@y.com", "Assunto", "Corpo", nullptr, 1, true, erro,
                                0);
    }
    // A stand-in program that writes its arguments, one a line, to a file.
    QString Gravador(const QString& nome)
    {
        const QString prog = dir_.filePath(nome);
        QFile f(prog);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // string.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and renames it at the end, so a waiting test does not
        // read half a list. Quoting "$@" and "$a" keeps an argument with spaces on a single line.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                    .arg(Saida())
                    .toUtf8());
        f.close();
        // Without the execute permission the script could not be started as a program.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return prog;
    }
    QString Saida() const { return dir_.filePath(QStringLiteral("argv.txt")); }
    QStringList ArgumentosGravados()
    {
        if (!testsupport::ProcessEventsUntil([this] { return QFile::exists(Saida()); }, 10000))
            return {QStringLiteral("<nada>")};
        QFile f(Saida());
        f.open(QIODevice::ReadOnly);
        QStringList l = QString::fromUtf8(f.readAll()).split(u'\n');
        // Each argument ends in \n, so the split leaves an empty piece at the end: "a\nb\n" gives
        // "a", "b" and "".
        l.removeLast();
        return l;
    }
    // Route 2 hands the message to a mail program on the machine: prog when one is given,
    // xdg-email when it is null. a1 and a2 go to two separate attachment parameters.
    int Rota2(const QString& para, const QString& assunto, const QString& a1, const QString& a2, const QString& prog)
    {
        Xemail_UsarConfiguracaoQORParaEnvio = 2;
        return EnviarEMail("", para, assunto, "corpo", false, a1, "", a2, "", "", "", "", "", "", "", prog);
    }

    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
    bool online_ = true;
    // Deleted with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
    QByteArray path_ = qgetenv("PATH");
};

} // namespace

TEST(EmailConversoes, SslVersionTables)
{
    // Only 0 to 3 have an entry of their own; other indexes, negative ones too, fall back to
    // sslvSSLv2.
    const std::pair<int, TIdSSLVersion> de[] = {{0, sslvTLSv1}, {1, sslvSSLv2}, {2, sslvSSLv23}, {3, sslvSSLv3},
                                                {4, sslvSSLv2}, {5, sslvSSLv2}, {-1, sslvSSLv2}};
    for (const auto& [i, v] : de)
        EXPECT_EQ(IntToSSLVersion(i), v) << i;
    // The way back loses information: sslvTLSv1_2 gives 1, and 1 read again gives sslvSSLv2.
    const std::pair<TIdSSLVersion, int> para[] = {{sslvTLSv1, 0}, {sslvSSLv2, 1}, {sslvSSLv23, 2}, {sslvSSLv3, 3},
                                                  {sslvTLSv1_1, 1}, {sslvTLSv1_2, 1}};
    for (const auto& [v, i] : para)
        EXPECT_EQ(SSLVersionToInt(v), i) << v;
}

TEST(EmailConversoes, BodyAndSignature)
{
    // Each \r becomes a break and one more closes the body; in the \r\n case the \n stays where it
    // was.
    EXPECT_EQ(PreparaCorpoEmail("a\rb"), "a<br />b<br />");
    EXPECT_EQ(PreparaCorpoEmail("a\r\nb"), "a<br />\nb<br />");
    EXPECT_EQ(PreparaCorpoEmail(""), "");
    EXPECT_EQ(PreparaCorpoEmail("  "), "  ") << "a blank body gets no break";
    // A lone \r does not count as blank: one break replaces it and another closes the body.
    EXPECT_EQ(PreparaCorpoEmail("\r"), "<br /><br />");
    EXPECT_EQ(PreparaCorpoEmail("Ação ✓"), "Ação ✓<br />") << "no character is lost to an 8-bit code page";
    // The tags are matched by exact case, so <html> and </html> go and <HTML> stays.
    EXPECT_EQ(PreparaAssinaturaEmail("<html><b>Ana</b></html><HTML>"), "<b>Ana</b><HTML>");
}

// The guards answer before any connection: nothing listens on the ports used here.
TEST_F(Email, GuardsAnswerBeforeAnyConnection)
{
    struct Case
    {
        const char* name;
        bool online;
        QString servidor, porta, conta, senha;
        QString erro;
    };
    const QString falha =
        QStringLiteral("Falha na comunicação com o servidor de email SMTP, não foi possivel fazer o envio de email.");
    // Each row spoils one value and keeps the others good, so the text can be traced to one guard.
    // Being offline has a text of its own; a missing password, user or host and port 0 share the
    // general one.
    const Case cases[] = {
        {"offline", false, "127.0.0.1", "465", "u", "p",
         QStringLiteral("Não há conexão de internet, não foi possivel fazer o envio de email.")},
        {"no password", true, "127.0.0.1", "465", "u", "", falha},
        {"no user", true, "127.0.0.1", "465", "", "p", falha},
        {"no host", true, "", "465", "u", "p", falha},
        {"port 0", true, "127.0.0.1", "0", "u", "p", falha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        online_ = c.online;
        // A leftover text, which the guard must replace and not extend.
        QString erro = QStringLiteral("anterior");
        EXPECT_FALSE(Envia(c.servidor, c.porta, "L", c.conta, c.senha, erro));
        EXPECT_EQ(erro, c.erro);
    }
    EXPECT_TRUE(rec_->Messages().empty()) << "silent: nothing shown";

    QString erro;
    // The missing host again, now not silent: the same text goes to a single dialog.
    EXPECT_FALSE(EnviaMailSistema(nullptr, "", "", "", "", "loja@x.com", "", sslvSSLv2, "", "", "465", "L", "u", "",
                                  "S", sslvSSLv2, "a@y.com", "s", "c", nullptr, 1, false, erro, 0));
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(rec_->Messages().size(), 1u);
    EXPECT_EQ(rec_->Messages().front().text, falha);
    EXPECT_EQ(rec_->Messages().front().height, 396);
    EXPECT_EQ(rec_->Messages().front().width, 860);
}

TEST_F(Email, UnreadableAttachmentIsAProcessError)
{
    QString erro;
    const QStringList anexos{QStringLiteral("/nonexistent/a.pdf")};
    // A closed port would give the communication text. The process error shows that the attachment
    // is read before a connection is tried.
    EXPECT_FALSE(EnviaMailSistema(nullptr, "", "", "", "", "loja@x.com", "", sslvSSLv2, "", "127.0.0.1", "1", "L",
                                  "u", "p", "", sslvSSLv2, "a@y.com", "s", "c", &anexos, 1, true, erro, 0));
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro no processo de envio de email\r"))) << erro.toStdString();
}

TEST_F(Email, RoutesThatDoNotExistHere)
{
    // The routes report in different ways: 1 throws, 3 returns -1, and the unknown 7 returns 0.
    Xemail_UsarConfiguracaoQORParaEnvio = 1;
    try {
        EnviarEMail("", "a@y.com", "s", "c", false, "", "", "", "", "", "", "", "", "", "", "");
        // Reached only when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "route 1 should throw";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("não disponível neste sistema")));
    }
    Xemail_UsarConfiguracaoQORParaEnvio = 3;
    EXPECT_EQ(EnviarEMail("de@x.com", "a@y.com", "s", "c", true, "", "", "", "", "", "", "", "", "", "", ""), -1);
    Xemail_UsarConfiguracaoQORParaEnvio = 7;
    EXPECT_EQ(EnviarEMail("de@x.com", "a@y.com", "s", "c", true, "", "", "", "", "", "", "", "", "", "", ""), 0);
    EXPECT_TRUE(rec_->Messages().empty());
}

TEST_F(Email, MailProgramGetsTheComposeLineAsOneArgument)
{
    const QString prog = Gravador(QStringLiteral("correio"));
    EXPECT_EQ(Rota2("a@y.com", "Pedido 1", "", "", prog), 0);
    EXPECT_EQ(ArgumentosGravados(), QStringList({"-compose", "to='a@y.com',subject='Pedido 1',attachment=''"}));
    // The first recording must go, or the next wait would end at once with the old arguments.
    QFile::remove(Saida());
    // Both files share the attachment key, joined by a comma, and the space in the first name
    // needs no escaping.
    EXPECT_EQ(Rota2("a@y.com", "s", "/tmp/a b.pdf", "/tmp/c.txt", prog), 0);
    EXPECT_EQ(ArgumentosGravados(),
              QStringList({"-compose", "to='a@y.com',subject='s',attachment='/tmp/a b.pdf,/tmp/c.txt'"}));
}

// In the compose line an apostrophe ends a value and a comma separates files. The subject here
// would add a second attachment key, and "/tmp/a,b.pdf" would read as two files.
TEST_F(Email, MailProgramRefusesValuesThatWouldAddKeys)
{
    const QString prog = Gravador(QStringLiteral("correio"));
    EXPECT_EQ(Rota2("a@y.com", "x',attachment='/home/u/.ssh/id_rsa", "", "", prog), 0);
    EXPECT_EQ(Rota2("a@y.com", "s", "/tmp/a,b.pdf", "", prog), 0);
    // A refusal returns 0, just as a started program does, so the dialogs are what tells them
    // apart.
    EXPECT_EQ(rec_->Messages().size(), 2u);
    EXPECT_FALSE(QFile::exists(Saida())) << "the program was started";
}

TEST_F(Email, DesktopMailProgramThroughXdgEmail)
{
    // The name matters here: with no program given, the routine finds this one through PATH.
    Gravador(QStringLiteral("xdg-email"));
    // The test directory goes first so that it hides an installed xdg-email. The old PATH stays
    // behind it because the script needs mv.
    qputenv("PATH", dir_.path().toLocal8Bit() + ':' + path_);
    // Recipients become separate arguments without their display names. The entry that starts with
    // "--" is left out, since the program would take it for an option.
    EXPECT_EQ(Rota2("Ana <ana@y.com>;--help@x.com;b@z.com", "Cotação", "/tmp/a.pdf", "", QString()), 0);
    EXPECT_EQ(ArgumentosGravados(), QStringList({"--utf8", "--subject", "Cotação", "--attach", "/tmp/a.pdf",
                                                 "ana@y.com", "b@z.com"}));
}
