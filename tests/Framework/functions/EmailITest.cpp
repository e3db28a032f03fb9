// EnviaMailSistema against a real SMTP server (aiosmtpd with implicit TLS and AUTH).
#include "Framework/functions/FuncoesEmail.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SmtpPeer.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::TSmtpPeer;

namespace {

// The peer checks logins against this pair and the routine signs in with it. A case that wants a
// refused login passes another password to one side only.
const QString kConta = QStringLiteral("conta@loja.com");
const QString kSenha = QStringLiteral("s3nh@-forte");
// Expected when no usable session is reached: untrusted certificate, clear-text server or closed
// port. Failures after the connection start with a different headline.
const QString kFalha =
    QStringLiteral("Falha na comunicação com o servidor de email SMTP, não foi possivel fazer o envio de email.");

// Fixture that puts a recorder in place of the dialogs and a constant yes in place of the internet
// check. Each test builds its own TSmtpPeer, since TLS kind, credentials and refusals differ. The
// helpers point the client at that peer and call EnviaMailSistema, and the tests then compare the
// returned text, the recorded dialogs and what the server saw.
class EmailSmtp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests read from the recorder what would have been shown, and queue in it the answers a
        // user would give.
        SetDialogService(rec_);
        // Fixed to true so that the outcome does not depend on the machine's own connection: the
        // peer is on 127.0.0.1.
        SetVerificaConexaoInternet([] { return true; });
    }
    void TearDown() override
    {
        // Both hooks outlive the fixture, so they are undone here and the next test does not
        // inherit this one's recorder.
        SetVerificaConexaoInternet(nullptr);
        SetDialogService(nullptr);
        // The variable belongs to the process. Left set, it would hand this peer's certificate to
        // a later test.
        qunsetenv("ZEQ_SMTP_CA_FILE");
    }
    // The defaults describe a send that works: right password, kind L, SSL on and the peer's own
    // port. A test overrides just the value it wants to probe.
    bool Envia(TSmtpPeer& peer, bool silencioso, QString& erro, const QString& senha = kSenha,
               const QString& tipo = QStringLiteral("L"), const QString& ssl = QStringLiteral("S"),
               const QString& porta = QString(), const QStringList* anexos = nullptr)
    {
        // Set at each call, so that a test that creates several peers trusts the certificate of
        // the current one.
        qputenv("ZEQ_SMTP_CA_FILE", peer.CertFile().toLocal8Bit());
        // The test for the port is isNull and not isEmpty: the default QString() selects the
        // peer's port, while an empty but non-null string would be passed on as it is. The subject
        // has characters outside ASCII and the body a lone \r, so that both conversions show in
        // the received mail.
        return EnviaMailSistema(nullptr, "pop.x.com", "abc", "", "", "vendas@loja.com", "S", sslvTLSv1, "Vendas Loja",
                                "127.0.0.1", porta.isNull() ? QString::number(peer.Port()) : porta, tipo, kConta,
                                senha, ssl, sslvTLSv1_2, "ana@y.com;bruno@z.com", "Pedido nº 7 — confirmação",
                                "Olá\rObrigado", anexos, 1, silencioso, erro, 0);
    }
    // Varies only the recipient text. Account, password and certificate are right, so a failure
    // comes from the addresses or from a refusal the peer was told to make.
    bool EnviaPara(TSmtpPeer& peer, const QString& destinatarios, bool silencioso, QString& erro)
    {
        qputenv("ZEQ_SMTP_CA_FILE", peer.CertFile().toLocal8Bit());
        return EnviaMailSistema(nullptr, "", "", "", "", "vendas@loja.com", "", sslvSSLv2, "Vendas", "127.0.0.1",
                                QString::number(peer.Port()), "L", kConta, kSenha, "S", sslvTLSv1_2, destinatarios,
                                "Pedido", "corpo", nullptr, 1, silencioso, erro, 0);
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // recorder.
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

// Flattens the recorded dialogs to their texts, so that a test can compare a whole sequence and
// print it on failure.
QStringList Textos(const TRecordingDialogService& rec)
{
    QStringList t;
    for (const TMessageRequest& m : rec.Messages())
        t << m.text;
    return t;
}

} // namespace

// Follows one message from the call to the server's parsed copy: headers, envelope, MIME tree,
// body, attachment bytes and login.
TEST_F(EmailSmtp, SentOverTlsWithItsHeadersAndAttachment)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha);
    ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
    QTemporaryDir dir;
    const QString anexo = dir.filePath(QStringLiteral("pedido.csv"));
    QFile f(anexo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A line with a single dot ends the DATA block in SMTP unless the sender doubles or encodes
    // it. The file starts with such a line and also has bytes outside ASCII, and the comparison
    // below requires both to arrive unchanged.
    f.write(".\r\nlinha;ção\r\n");
    // Closing flushes the buffer, so the routine finds the complete file on disk.
    f.close();
    // The blank second name must be skipped: the tree expected below has a single part after the
    // body.
    const QStringList anexos{anexo, QStringLiteral("  ")};
    // A leftover text, to show that a successful send clears erro.
    QString erro = QStringLiteral("anterior");
    ASSERT_TRUE(Envia(peer, true, erro, kSenha, "L", "S", QString(), &anexos)) << erro.toStdString();
    EXPECT_EQ(erro, QString());
    const QJsonObject got = peer.WaitMail();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got[u"subject"].toString(), QStringLiteral("Pedido nº 7 — confirmação"));
    EXPECT_EQ(got[u"from"].toString(), QStringLiteral("Vendas Loja <vendas@loja.com>"));
    // These are the envelope recipients, apart from the To header: the list with a semicolon
    // became two addresses, in the order written.
    EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray({QStringLiteral("ana@y.com"), QStringLiteral("bruno@z.com")}));
    // The pattern fixes the form, 15 digits or capitals before the domain, and leaves the value
    // open.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9A-Z]{15}@loja\\.com>$"))
                    .match(got[u"message_id"].toString())
                    .hasMatch())
        << got[u"message_id"].toString().toStdString();
    EXPECT_EQ(got[u"tree"].toString(), QStringLiteral("multipart/mixed[text/html,text/csv]"));
    const QJsonArray parts = got[u"parts"].toArray();
    // The \r in the body arrives as a break, and none is added after the last line, unlike what
    // PreparaCorpoEmail does on its own. The trim ignores line ends around the part.
    EXPECT_EQ(parts[0].toObject()[u"text"].toString().trimmed(), QStringLiteral("Olá<br />Obrigado"));
    // The peer reports the data in base64 so that the exact bytes survive the trip through JSON.
    EXPECT_EQ(QByteArray::fromBase64(parts[1].toObject()[u"data_b64"].toString().toLatin1()),
              QByteArray(".\r\nlinha;ção\r\n"));
    // The content id is the bare file name, without its directory.
    EXPECT_EQ(parts[1].toObject()[u"cid"].toString(), QStringLiteral("<pedido.csv>"));
    const QJsonArray auth = peer.State()[u"auth"].toArray();
    // Stops here when there was no login, because the next check reads the first entry.
    ASSERT_EQ(auth.size(), 1);
    EXPECT_TRUE(auth[0].toObject()[u"tls"].toBool());
    EXPECT_TRUE(rec_->Messages().empty());
}

// Silent: the result and the last failure's text; the server saw one attempt at most.
TEST_F(EmailSmtp, FailuresGiveTheirTexts)
{
    // One failure per row: serverTls and refuse shape the peer, while senha, semCa and
    // servidorParado spoil the client's side.
    struct Case
    {
        const char* name;
        QString serverTls;
        QStringList refuse;
        QString senha;
        bool semCa;
        bool servidorParado;
        QString erroInicio;
        // Logins the server should have counted: 1 when the failure comes at or after the login, 0
        // when the connection or TLS fails first.
        int tentativas;
    };
    const QString envio = QStringLiteral("Ocorreu um erro ao tentar enviar o email\r");
    const Case cases[] = {
        {"wrong password", "implicit", {}, "errada", false, false, envio, 1},
        {"recipient refused", "implicit", {"bruno@z.com"}, kSenha, false, false, envio, 1},
        {"certificate not trusted", "implicit", {}, kSenha, true, false, kFalha, 0},
        {"TLS asked of a clear-text server", "none", {}, kSenha, false, false, kFalha, 0},
        {"server down", "implicit", {}, kSenha, false, true, kFalha, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmtpPeer peer(c.serverTls, kConta, kSenha, c.refuse);
        ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
        QString erro;
        // With semCa the variable is left empty and the peer's certificate must be rejected. The
        // helpers always set it to the peer's file, which is why this test calls the routine
        // directly.
        qputenv("ZEQ_SMTP_CA_FILE", c.semCa ? QByteArray() : peer.CertFile().toLocal8Bit());
        // Port 1 plays the stopped server. The real peer keeps running, so its counters can show
        // that nothing reached it.
        const QString porta = c.servidorParado ? QStringLiteral("1") : QString::number(peer.Port());
        // SSL is asked for with "1" here and with "S" in the helpers; the logins checked below
        // must be under TLS in this form too.
        EXPECT_FALSE(EnviaMailSistema(nullptr, "", "", "", "", "vendas@loja.com", "", sslvSSLv2, "", "127.0.0.1", porta,
                                      "L", kConta, c.senha, "1", sslvSSLv2, "ana@y.com;bruno@z.com", "s", "c", nullptr,
                                      1, true, erro, 0));
        EXPECT_TRUE(erro.startsWith(c.erroInicio)) << erro.toStdString();
        // The text can end up in a dialog, so it must not carry the account's password.
        EXPECT_FALSE(erro.contains(kSenha));
        const QJsonObject st = peer.State();
        EXPECT_EQ(st[u"messages"].toInt(), 0);
        EXPECT_EQ(st[u"auth"].toArray().size(), c.tentativas);
        for (const QJsonValue& a : st[u"auth"].toArray())
            EXPECT_TRUE(a.toObject()[u"tls"].toBool()) << "a login went in clear text";
    }
    EXPECT_TRUE(rec_->Messages().empty());
}

// The untrusted certificate again, but not silent: one dialog for the connection error, then one
// for the general failure. The list ends there, so no retry is offered.
TEST_F(EmailSmtp, ConnectErrorIsShownThenTheCommunicationFailure)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha);
    ASSERT_TRUE(peer.Ready());
    QString erro;
    qputenv("ZEQ_SMTP_CA_FILE", QByteArray());
    EXPECT_FALSE(EnviaMailSistema(nullptr, "", "", "", "", "vendas@loja.com", "", sslvSSLv2, "", "127.0.0.1",
                                  QString::number(peer.Port()), "L", kConta, kSenha, "S", sslvSSLv2, "ana@y.com", "s",
                                  "c", nullptr, 1, false, erro, 0));
    const QStringList t = Textos(*rec_);
    ASSERT_EQ(t.size(), 2) << t.join(" | ").toStdString();
    // Only the start is compared, since the rest depends on the connection error itself.
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Erro: \r"))) << t[0].toStdString();
    EXPECT_EQ(t[1], kFalha);
}

// Each refused attempt shows two dialogs, the error and the question. The four answers cover two
// rounds: -1 and 1 repeat the send, -1 and 2 end it.
TEST_F(EmailSmtp, RefusedSendIsRepeatedWhenTheUserAsks)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha);
    ASSERT_TRUE(peer.Ready());
    // Answers are used up in the order queued, one for each dialog, so an extra dialog in the
    // routine would shift the ones after it.
    rec_->QueueAnswer(-1); // the failure's MsgInfo
    rec_->QueueAnswer(1);  // "Sim": try again
    rec_->QueueAnswer(-1);
    rec_->QueueAnswer(2); // "Não"
    QString erro;
    EXPECT_FALSE(Envia(peer, false, erro, QStringLiteral("errada")));
    const QStringList t = Textos(*rec_);
    ASSERT_EQ(t.size(), 4) << t.join(" | ").toStdString();
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("Ocorreu um erro ao tentar enviar o email\r")));
    EXPECT_EQ(t[1], QStringLiteral("Deseja tentar enviar novamente ?"));
    EXPECT_EQ(t[3], QStringLiteral("Deseja tentar enviar novamente ?"));
    // Two logins show that the answer 1 led to a real second attempt and not just to the same
    // dialogs again.
    EXPECT_EQ(peer.State()[u"auth"].toArray().size(), 2);
}

// The kind "Nenhuma" wins over SSL "S" and over the account and password given: a peer that speaks
// only clear text gets the mail, with no login and no TLS session.
TEST_F(EmailSmtp, NoAuthenticationKindMeansClearTextWithoutLogin)
{
    TSmtpPeer peer(QStringLiteral("none"));
    ASSERT_TRUE(peer.Ready());
    QString erro;
    ASSERT_TRUE(Envia(peer, true, erro, kSenha, QStringLiteral("Nenhuma"), QStringLiteral("S"))) << erro.toStdString();
    ASSERT_FALSE(peer.WaitMail().isEmpty());
    const QJsonObject st = peer.State();
    EXPECT_EQ(st[u"auth"].toArray().size(), 0);
    EXPECT_EQ(st[u"tls_sessions"].toInt(), 0);
}

// A malformed address refuses the whole send before any connection, and is named.
TEST_F(EmailSmtp, MalformedRecipientsSendNothingAndAreNamed)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha);
    ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
    // Fifty recipients with a bad one in place 23: the other 49 must not go out, and only the bad
    // one is named.
    QStringList cinquenta;
    for (int i = 1; i <= 50; ++i)
        cinquenta << (i == 23 ? QStringLiteral("cliente23@@exemplo.com") : QStringLiteral("cliente%1@exemplo.com").arg(i));
    // Headline for errors found while preparing the message, different from the one used for a
    // server's refusal.
    const QString inicio = QStringLiteral("Erro no processo de envio de email\r");
    // A comma separates recipients just as a semicolon does, so "ana@cliente,com" gives
    // "ana@cliente", which is accepted without a dot in its domain, and "com", which is named. Two
    // bad entries switch to the plural text and are listed in order. In the last row the line
    // break does not start a new header: the entry stays whole and is quoted with a space in place
    // of \r\n.
    const struct
    {
        QString para;
        QString erro;
    } casos[] = {
        {cinquenta.join(u';'), inicio + QStringLiteral("Endereço de e-mail inválido: \"cliente23@@exemplo.com\"")},
        {QStringLiteral("ana@y.com;a@b@c.com"), inicio + QStringLiteral("Endereço de e-mail inválido: \"a@b@c.com\"")},
        {QStringLiteral("ana@cliente,com"), inicio + QStringLiteral("Endereço de e-mail inválido: \"com\"")},
        {QStringLiteral("a b@x.com;(Ana) a@x.com"),
         inicio + QStringLiteral("Endereços de e-mail inválidos: \"a b@x.com\", \"(Ana) a@x.com\"")},
        {QStringLiteral("ana@y.com; Bruno Souza bruno@cliente.com "),
         inicio + QStringLiteral("Endereço de e-mail inválido: \"Bruno Souza bruno@cliente.com\"")},
        {QStringLiteral("ana@y.com\r\nBcc: x@z.com"), inicio + QStringLiteral("Endereço de e-mail inválido: \"ana@y.com Bcc: x@z.com\"")},
    };
    // The rows share one peer because none should open a session; the counters after the loop
    // cover them together.
    for (const auto& c : casos) {
        QString erro;
        EXPECT_FALSE(EnviaPara(peer, c.para, true, erro));
        EXPECT_EQ(erro, c.erro);
    }
    // Shown when not silent, and not offered again: repeating would change nothing.
    QString erro;
    EXPECT_FALSE(EnviaPara(peer, QStringLiteral("a@b@c.com"), false, erro));
    // The recorder holds just this text, so the silent calls above showed nothing and no retry
    // question followed.
    EXPECT_EQ(Textos(*rec_), QStringList{inicio + QStringLiteral("Endereço de e-mail inválido: \"a@b@c.com\"")});
    const QJsonObject st = peer.State();
    // Zero sessions, and not merely zero messages: the addresses are checked before the connection
    // is opened.
    EXPECT_EQ(st[u"sessions"].toInt(), 0);
    EXPECT_EQ(st[u"messages"].toInt(), 0);
}

TEST_F(EmailSmtp, EveryAcceptedFormReachesItsRecipient)
{
    TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha);
    ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
    QString erro;
    ASSERT_TRUE(EnviaPara(peer, QStringLiteral("  Bruno Souza <bruno@cliente.com> ;\"Silva, Ana\" <ana@y.com>,<caio@z.com>;; dora@w.com.br ;"),
                          true, erro))
        << erro.toStdString();
    const QJsonObject got = peer.WaitMail();
    ASSERT_FALSE(got.isEmpty());
    // The envelope takes the bare addresses, without names, in the order written.
    EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray({"bruno@cliente.com", "ana@y.com", "caio@z.com", "dora@w.com.br"}));
    EXPECT_TRUE(got[u"to"].toString().contains(QStringLiteral("Bruno Souza <bruno@cliente.com>"))) << got[u"to"].toString().toStdString();
    // The header must keep the quotes: without them the comma would split the name into two
    // entries.
    EXPECT_TRUE(got[u"to"].toString().contains(QStringLiteral("\"Silva, Ana\" <ana@y.com>"))) << got[u"to"].toString().toStdString();
}

// The server's refusal of one recipient: nobody gets the e-mail, and the message says whom.
TEST_F(EmailSmtp, RecipientTheServerRefusesIsNamed)
{
    const struct
    {
        QStringList recusa;
        const char* nomeado;
    } casos[] = {
        {{"ana@y.com"}, "ana@y.com"},
        {{"caio@w.com"}, "caio@w.com"},
        {{"bruno@z.com", "caio@w.com"}, "bruno@z.com"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nomeado);
        TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha, c.recusa);
        ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
        QString erro;
        EXPECT_FALSE(EnviaPara(peer, QStringLiteral("ana@y.com;bruno@z.com;caio@w.com"), true, erro));
        EXPECT_EQ(erro, QStringLiteral("Ocorreu um erro ao tentar enviar o email\rDestinatário recusado pelo servidor: \"%1\" "
                                       "(550 5.1.1 Mailbox unavailable)")
                            .arg(QString::fromUtf8(c.nomeado)));
        EXPECT_EQ(peer.State()[u"messages"].toInt(), 0);
    }
}

// Every form the mail standards take goes out and reaches the server as written; a UTF-8
// address only to a server that offers SMTPUTF8, otherwise nothing is sent and it is named.
TEST_F(EmailSmtp, StandardAddressFormsGoOutAndUtf8OnlyWithSmtpUtf8)
{
    // para is what the user writes and envelope is the address expected at the server; they differ
    // only in the row with a display name.
    const struct
    {
        const char* para;
        const char* envelope;
        bool utf8;
    } casos[] = {
        {"suporte@localhost", "suporte@localhost", false},
        {"maria@servidor", "maria@servidor", false},
        {"\"a b\"@x.com.br", "\"a b\"@x.com.br", false},
        {"Ana <a@[10.0.0.1]>", "a@[10.0.0.1]", false},
        {"josé@exemplo.com.br", "josé@exemplo.com.br", true},
    };
    // Both rounds use the same rows, so the ASCII forms are shown to go out with and without the
    // extension, and the UTF-8 one only with it.
    for (const bool oferece : {true, false}) {
        SCOPED_TRACE(oferece ? "server offers SMTPUTF8" : "server without SMTPUTF8");
        TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha, {},
                       oferece ? QStringList{QStringLiteral("--smtputf8")} : QStringList());
        ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
        int enviadas = 0;
        for (const auto& c : casos) {
            SCOPED_TRACE(c.para);
            QString erro;
            const bool ok = EnviaPara(peer, QString::fromUtf8(c.para), true, erro);
            // The routine itself gives up here, because the server did not offer the extension.
            // The same peer stays in use for any further rows.
            if (c.utf8 && !oferece) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(erro, QStringLiteral("Ocorreu um erro ao tentar enviar o email\rO servidor não aceita endereços "
                                               "com caracteres fora do ASCII (SMTPUTF8): \"%1\"")
                                    .arg(QString::fromUtf8(c.envelope)));
                continue;
            }
            // ASSERT leaves the test, so WaitMail is not called for a mail that was never sent.
            ASSERT_TRUE(ok) << erro.toStdString();
            const QJsonObject got = peer.WaitMail();
            ASSERT_FALSE(got.isEmpty());
            ++enviadas;
            EXPECT_EQ(got[u"rcpt_tos"].toArray(), QJsonArray{QString::fromUtf8(c.envelope)});
        }
        // Counts against the successful sends: 5 when the server offers SMTPUTF8, 4 when it does
        // not.
        EXPECT_EQ(peer.State()[u"messages"].toInt(), enviadas) << "a refused address reached the server";
    }
}

// The server's refusal at any step comes with its code and text.
TEST_F(EmailSmtp, ARefusalAtAnyStepCarriesTheServersReply)
{
    const QString envio = QStringLiteral("Ocorreu um erro ao tentar enviar o email\r");
    // extra goes to the peer as further arguments, here the reply to give after DATA. A permanent
    // 554 and a temporary 451 get the same wording, and only the quoted reply tells them apart.
    const struct
    {
        const char* nome;
        QStringList extra;
        QString senha;
        QString erro;
    } casos[] = {
        {"554 after DATA", {QStringLiteral("--refuse-data"), QStringLiteral("554 5.7.1 Conteudo recusado")}, kSenha,
         envio + QStringLiteral("Mensagem recusada pelo servidor (554 5.7.1 Conteudo recusado)")},
        {"451 after DATA", {QStringLiteral("--refuse-data"), QStringLiteral("451 4.3.0 Tente mais tarde")}, kSenha,
         envio + QStringLiteral("Mensagem recusada pelo servidor (451 4.3.0 Tente mais tarde)")},
        {"login refused", {}, QStringLiteral("errada"),
         envio + QStringLiteral("Login recusado pelo servidor (535 5.7.8 Authentication credentials invalid)")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TSmtpPeer peer(QStringLiteral("implicit"), kConta, kSenha, {}, c.extra);
        ASSERT_TRUE(peer.Ready()) << peer.Errors().toStdString();
        QString erro;
        EXPECT_FALSE(Envia(peer, true, erro, c.senha));
        // The whole text is compared, where FailuresGiveTheirTexts looks only at its start.
        EXPECT_EQ(erro, c.erro);
        // In the DATA rows the login and the recipients had already been accepted, and the message
        // must still not count as delivered.
        EXPECT_EQ(peer.State()[u"messages"].toInt(), 0);
    }
}
