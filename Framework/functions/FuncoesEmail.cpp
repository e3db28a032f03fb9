// E-mail sending and its delivery routes.
#include "Framework/functions/FuncoesEmail.h"
#include "Framework/controls/classic/FMEditorHTML.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/net/SmtpClient.h"
#include "platform/rtl/Exception.h"

#include <QFileInfo>
#include <QListWidget>
#include <QLineEdit>
#include <QProcess>
#include <QTextEdit>

namespace {

// Sends e-mail over SMTP or hands it to a mail program, and lets the user edit a message first.
// EnviarEMail picks the route from the global Xemail_UsarConfiguracaoQORParaEnvio. Its SMTP route
// loads the text into a TFMEditorHTML, shows it if asked, builds the message from what the editor
// then holds and passes it to EnviaSmtp, which EnviaMailSistema also calls with settings given by
// its caller. EditorHtml and EnviaMailTela use the same editor but only hand the edited content
// back. Two process-wide hooks, set before use, can replace the connection test and the way the
// editor is shown.
std::function<bool()>& VerificaConexao()
{
    static std::function<bool()> f;
    return f;
}

std::function<void(TFMEditorHTML&)>& ExibeEditor()
{
    static std::function<void(TFMEditorHTML&)> f;
    return f;
}

// An installed hook decides alone; IsConnectedInternet is asked only when there is none.
bool ConectadoInternet()
{
    return VerificaConexao() ? VerificaConexao()() : IsConnectedInternet();
}

const QString kSemInternet = QStringLiteral("Não há conexão de internet, não foi possivel fazer o envio de email.");
const QString kFalhaComunicacao =
    QStringLiteral("Falha na comunicação com o servidor de email SMTP, não foi possivel fazer o envio de email.");

int MinimoTls(TIdSSLVersion v)
{
    switch (v) {
    case sslvTLSv1: return 10;
    case sslvTLSv1_1: return 11;
    case sslvTLSv1_2: return 12;
    default: return 0; // the SSL versions: negotiate, from what the system allows
    }
}

// Carriage returns are the line breaks of the plain texts passed in, and HTML would show them as
// mere blanks. Line feeds stay, so "a\r\nb" gives "a<br />\nb".
QString Html(const QString& corpo)
{
    QString s = corpo;
    return s.replace(u'\r', QStringLiteral("<br />"));
}

} // namespace

// Inverse of SSLVersionToInt for the codes 0 to 3. Code 1 has no case of its own: it shares the
// default with every unknown number, so 7 reads as SSLv2 and is written back as 1.
TIdSSLVersion IntToSSLVersion(int Valor)
{
    switch (Valor) {
    case 0: return sslvTLSv1;
    case 2: return sslvSSLv23;
    case 3: return sslvSSLv3;
    default: return sslvSSLv2;
    }
}

int SSLVersionToInt(TIdSSLVersion Versao)
{
    switch (Versao) {
    case sslvTLSv1: return 0;
    case sslvSSLv23: return 2;
    case sslvSSLv3: return 3;
    default: return 1;
    }
}

// Replaces the earlier hook; an empty function brings back IsConnectedInternet.
void SetVerificaConexaoInternet(std::function<bool()> verifica)
{
    VerificaConexao() = std::move(verifica);
}

// The hook stands in for exec(). Callers read xOk and the editor's fields as soon as it returns,
// so it must return only when the editing is over and xOk is set. An empty function brings back
// exec().
void SetExibeEditorEmail(std::function<void(TFMEditorHTML&)> exibe)
{
    ExibeEditor() = std::move(exibe);
}

// The closing break is added only to a body with content: "Oi" gives "Oi<br />", while an empty or
// blank one gets none. The test runs after the conversion, so a lone carriage return counts as
// content and gives two breaks.
QString PreparaCorpoEmail(const QString& Corpo)
{
    QString s = Html(Corpo);
    if (!s.trimmed().isEmpty())
        s += QStringLiteral("<br />");
    return s;
}

// The signature is placed inside a document that already has its own html element, so its outer
// tags must go. Only these exact lower-case forms are removed; a tag with attributes stays.
QString PreparaAssinaturaEmail(const QString& Assinatura)
{
    QString s = Assinatura;
    s.remove(QStringLiteral("<html>"));
    s.remove(QStringLiteral("</html>"));
    return s;
}

namespace {

// EnviaMailSistema's work. CopiaConta: route 0's copy to the POP account, which may be a
// bare login name the server knows as one of its mailboxes.
bool EnviaSmtp(const net::TMailMessage* Mensagem, const QString& EmailRemetente, const QString& NomeRemetente,
               const QString& SmtpServidor, const QString& SmtpPorta, const QString& SmtpTipoAutenticacao,
               const QString& SmtpConta, const QString& SmtpSenha, const QString& SmtpSSL,
               TIdSSLVersion SmtpVersaoSSL, const QString& Destinatarios, const QString& CopiaConta,
               const QString& Assunto, const QString& Corpo, const QStringList* Anexos, bool Silencioso,
               QString& Erro)
{
    Erro.clear();
    bool resultado = true;
    // Marks the send as failed and reports it: in a message box, or in Erro when Silencioso. Erro
    // holds one text, so a later report replaces an earlier one.
    auto falha = [&](const QString& texto) {
        resultado = false;
        if (Silencioso)
            Erro = texto;
        else
            MsgInfo(texto, 396, 860);
    };
    // Told to the user (or kept) without deciding the result by itself.
    auto informa = [&](const QString& texto) {
        if (Silencioso)
            Erro = texto;
        else
            MsgInfo(texto, 396, 860);
    };
    if (!ConectadoInternet()) {
        falha(kSemInternet);
        return false;
    }
    try {
        // Works on a copy, so the caller's message stays unchanged. Sender, recipients, priority,
        // subject and message id are overwritten below even when a ready message was passed.
        net::TMailMessage m = Mensagem ? *Mensagem : net::TMailMessage();
        m.from = {NomeRemetente, EmailRemetente};
        // One malformed address stops the send: dropping or rewriting it would report
        // as sent an e-mail someone never gets.
        QStringList invalidos;
        m.to = net::ParseAddressListStrict(Destinatarios, invalidos);
        // A blank account adds no copy. A valid address list is added as it is, a bare login name
        // is added without a domain, and anything else joins the invalid addresses and stops the
        // send.
        const QString conta = CopiaConta.trimmed();
        if (!conta.isEmpty()) {
            QStringList contaInvalida;
            const QList<net::TMailAddress> copia = net::ParseAddressListStrict(conta, contaInvalida);
            if (contaInvalida.isEmpty())
                m.to += copia;
            else if (net::IsMailLocalPart(conta))
                m.to.append({QString(), conta}); // the server says whether it is one of its own
            else
                invalidos += contaInvalida;
        }
        // Thrown inside the try, so it ends in the handler below: the caller gets false and the
        // list of bad addresses, not an exception.
        if (!invalidos.isEmpty())
            throw Exception((invalidos.size() == 1 ? QStringLiteral("Endereço de e-mail inválido: ")
                                                   : QStringLiteral("Endereços de e-mail inválidos: ")) +
                            u'"' + invalidos.join(QStringLiteral("\", \"")) + u'"');
        m.highPriority = true;
        m.subject = Assunto;
        // The id is a fresh GUID followed by the sender's domain, from the "@" on. A sender
        // without "@" is appended whole.
        const qsizetype arroba = EmailRemetente.indexOf(u'@');
        m.messageId = CodigoGUID() + (arroba >= 0 ? EmailRemetente.mid(arroba) : EmailRemetente);
        // A ready message brings its own body and attachments; Corpo and Anexos are used only when
        // there is none.
        if (!Mensagem) {
            m.html = Html(Corpo);
            if (Anexos)
                for (const QString& a : *Anexos)
                    if (!a.trimmed().isEmpty())
                        m.attachments << a.trimmed();
        }

        net::TSmtpSettings s;
        s.host = SmtpServidor.trimmed();
        // An empty or non-numeric port becomes 25. The text "0" does convert, and is refused by
        // the settings check further down.
        bool ok = false;
        s.port = SmtpPorta.trimmed().toInt(&ok);
        if (!ok)
            s.port = 25;
        // Only a type starting with a capital N turns authentication off; an empty type leaves it
        // on. The TLS settings below are made only when it is on.
        s.authenticate = !SmtpTipoAutenticacao.startsWith(u'N');
        s.user = SmtpConta;
        s.password = SmtpSenha;
        s.timeoutMs = 10000;
        if (s.authenticate && (SmtpSSL == QLatin1String("S") || SmtpSSL == QLatin1String("1"))) {
            // The submission ports speak clear text first and need STARTTLS.
            s.tls = (s.port == 25 || s.port == 587) ? net::TSmtpTls::StartTls : net::TSmtpTls::Implicit;
            s.minTlsVersion = MinimoTls(SmtpVersaoSSL);
            s.caFile = qEnvironmentVariable("ZEQ_SMTP_CA_FILE");
        }

        // Checked before any connection is tried. User and password must be filled even when
        // authentication is off.
        if (s.host.isEmpty() || s.password.isEmpty() || s.user.isEmpty() || s.port == 0) {
            falha(kFalhaComunicacao);
            return false;
        }
        QStringList rcpts;
        for (const net::TMailAddress& a : m.to)
            rcpts << a.address;
        // Composed once, before the loop, so each repeated attempt sends the same bytes with the
        // same message id.
        const QByteArray bytes = net::ComposeMessage(m);
        for (;;) {
            const net::TSmtpResult r = net::SendSmtp(s, EmailRemetente.trimmed(), rcpts, bytes);
            if (r.ok())
                return true; // a repeated send that went through is a sent e-mail
            // A failed connection ends the send without offering a retry. The server's text is
            // reported first, then the general one.
            if (r.phase == net::TSmtpResult::Connect) {
                informa(QStringLiteral("Erro: \r") + r.text);
                falha(kFalhaComunicacao);
                return false;
            }
            falha(QStringLiteral("Ocorreu um erro ao tentar enviar o email\r") + r.text);
            // A silent send makes a single attempt, since nobody can be asked. Otherwise the loop
            // goes on until the send succeeds, the connection fails or the user declines.
            if (Silencioso || !MsgConfirmacao(QStringLiteral("Deseja tentar enviar novamente ?")))
                break;
            resultado = true;
        }
    } catch (const Exception& e) {
        // Errors while building or sending the message become a false result with their text, so
        // callers need no handler for them.
        falha(QStringLiteral("Erro no processo de envio de email\r") + e.Message());
    } catch (const std::exception& e) {
        falha(QStringLiteral("Erro no processo de envio de email\r") + QString::fromUtf8(e.what()));
    }
    return resultado;
}

} // namespace

// The unnamed parameters are accepted but have no effect. The empty text passed for CopiaConta
// means that no copy goes to the account, unlike in RotaSmtp.
bool EnviaMailSistema(const net::TMailMessage* Mensagem, const QString&, const QString&, const QString&,
                      const QString&, const QString& EmailRemetente, const QString&, TIdSSLVersion,
                      const QString& NomeRemetente, const QString& SmtpServidor, const QString& SmtpPorta,
                      const QString& SmtpTipoAutenticacao, const QString& SmtpConta, const QString& SmtpSenha,
                      const QString& SmtpSSL, TIdSSLVersion SmtpVersaoSSL, const QString& Destinatarios,
                      const QString& Assunto, const QString& Corpo, const QStringList* Anexos, int, bool Silencioso,
                      QString& Erro, int)
{
    return EnviaSmtp(Mensagem, EmailRemetente, NomeRemetente, SmtpServidor, SmtpPorta, SmtpTipoAutenticacao,
                     SmtpConta, SmtpSenha, SmtpSSL, SmtpVersaoSSL, Destinatarios, QString(), Assunto, Corpo, Anexos,
                     Silencioso, Erro);
}

namespace {

void Exibe(TFMEditorHTML& editor)
{
    if (ExibeEditor())
        ExibeEditor()(editor);
    else
        editor.exec();
}

// Read after the editor has been shown, so files the user added or removed there are taken into
// account.
QStringList EntradasAnexos(const TFMEditorHTML& editor)
{
    QStringList l;
    for (int i = 0; i < editor.lbxAnexos->count(); ++i)
        l << editor.lbxAnexos->item(i)->text();
    return l;
}

} // namespace

// Html is both input and output: it is replaced only when the editor was confirmed, and keeps its
// text on a cancel.
bool EditorHtml(QString& Html)
{
    TFMEditorHTML editor;
    editor.CarregarHTML(Html);
    editor.XEviarEmail = false;
    Exibe(editor);
    if (editor.xOk)
        Html = MontaMensagemEditor(editor, editor.edAssunto->text(), EntradasAnexos(editor)).Html;
    return editor.xOk;
}

// Does not call EnviaSmtp: it returns the edited parts through its references. With Mostrar false
// the editor is only filled and counts as confirmed. Corpo is loaded as HTML without converting
// carriage returns, which RotaSmtp does through PreparaCorpoEmail.
bool EnviaMailTela(QString& Para, QString& Assunto, QString& Corpo, const QString& Assinatura, QStringList& Anexos_,
                   bool Mostrar)
{
    TFMEditorHTML editor;
    editor.CarregarHTML(QStringLiteral("<html> ") + Corpo + QStringLiteral("<br />") + PreparaAssinaturaEmail(Assinatura) +
                        QStringLiteral("</html>"));
    editor.XEviarEmail = true;
    editor.edAssunto->setText(Assunto);
    editor.edtPara->setText(Para);
    editor.lbxAnexos->addItems(Anexos_);
    if (Mostrar)
        Exibe(editor);
    else
        editor.xOk = true;
    // The references are rewritten even after a cancel, so the caller must look at the result
    // before using them. Corpo comes back as the whole composed HTML, signature included.
    Para = editor.edtPara->text();
    Assunto = editor.edAssunto->text();
    Anexos_ = EntradasAnexos(editor);
    Corpo = MontaMensagemEditor(editor, Assunto, Anexos_).Html;
    return editor.xOk;
}

namespace {

// Returns 0 on every path, whether the e-mail was sent, cancelled or refused. Failures reach the
// user through message boxes, because EnviaSmtp is called with Silencioso false.
int RotaSmtp(const QString& Para, const QString& Assunto, const QString& Corpo, bool Mostrar, const QStringList& Anexos)
{
    TFMEditorHTML editor;
    editor.CarregarHTML(QStringLiteral("<html> ") + PreparaCorpoEmail(Corpo) + QStringLiteral("<br />") +
                        PreparaAssinaturaEmail(xemail_assinatura_email) + QStringLiteral("</html>"));
    editor.XEviarEmail = true;
    editor.edAssunto->setText(Assunto);
    editor.edtPara->setText(Para);
    editor.lbxAnexos->addItems(Anexos);
    if (Mostrar)
        Exibe(editor);
    else
        editor.xOk = true;
    const QString para = editor.edtPara->text();
    const QString assunto = editor.edAssunto->text();
    const QStringList anexos = EntradasAnexos(editor);
    // One missing file stops the whole send, before the message is built. Blank entries are passed
    // over.
    for (const QString& a : anexos)
        if (!a.trimmed().isEmpty() && !QFileInfo::exists(a.trimmed())) {
            MsgInfo(u'"' + a.trimmed() + QStringLiteral("\" não encontrado!"));
            return 0;
        }
    // EnviaSmtp receives pointers into partes, so it must live until that call returns. As the
    // message is passed ready, its own body and attachments are the ones sent.
    const TMensagemEditor partes = MontaMensagemEditor(editor, assunto, anexos);
    if (!editor.xOk)
        return 0;
    QString erro;
    // The recipients and, after them, the POP account.
    EnviaSmtp(&partes.Mensagem, xemail_EMAIL, xemail_remetente, xemail_SMTP_SERVIDOR, xemail_SMTP_PORTA,
              xemail_SMTP_TIPO_AUTENTICACAO, xemail_SMTP_CONTA, xemail_SMTP_SENHA, xemail_SMTP_AUTENTICACAO_SSL,
              xemail_SMTP_VersaoSSL, para, xemail_POP_CONTA, assunto, partes.Html, &partes.Mensagem.attachments,
              false, erro);
    return 0;
}

// The mail program's own compose syntax quotes each value in single quotes and separates
// the attachments with commas: a value carrying those would add keys of its own.
int RotaProgramaEmail(const QString& Programa, const QString& Para, const QString& Assunto, const QStringList& Anexos)
{
    const QFileInfo prog(Programa);
    // The configured program is used only if it is an existing executable file. Any other value,
    // an empty one included, falls through to xdg-email.
    if (!Programa.trimmed().isEmpty() && prog.isFile() && prog.isExecutable()) {
        for (const QString& v : {Para, Assunto})
            if (v.contains(u'\'')) {
                MsgInfo(QStringLiteral("O texto \"%1\" não pode conter aspas simples.").arg(v));
                return 0;
            }
        for (const QString& a : Anexos)
            if (a.contains(u'\'') || a.contains(u',')) {
                MsgInfo(QStringLiteral("O anexo \"%1\" não pode conter aspas simples nem vírgulas.").arg(a));
                return 0;
            }
        const QString q = QStringLiteral("'");
        // Two files give to='...',subject='Pedido',attachment='/tmp/a.pdf,/tmp/b.pdf', passed as
        // one argument without a shell, so blanks in the values need no further quoting.
        const QString parametro = QStringLiteral("to=") + q + Para + q + QStringLiteral(",subject=") + q + Assunto + q +
                                  QStringLiteral(",attachment=") + q + Anexos.join(u',') + q;
        QProcess::startDetached(prog.absoluteFilePath(), {QStringLiteral("-compose"), parametro}, QString());
        return 0;
    }
    QStringList args{QStringLiteral("--utf8")};
    if (!Assunto.isEmpty())
        args << QStringLiteral("--subject") << Assunto;
    for (const QString& a : Anexos)
        args << QStringLiteral("--attach") << a;
    // Only addresses follow the options: nothing a recipient holds can read as an option.
    for (const net::TMailAddress& a : net::ParseAddressList(Para))
        if (!a.address.startsWith(u'-'))
            args << a.address;
    // A false result means only that xdg-email could not be started. Once started it runs on its
    // own, and nothing here learns whether the e-mail was sent.
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), args, QString()))
        MsgInfo(QStringLiteral("Não foi possível abrir o programa de e-mail (xdg-email)."));
    return 0;
}

} // namespace

int EnviarEMail(const QString&, const QString& Para, const QString& Assunto, const QString& Corpo, bool Mostrar,
                const QString& Anexo1, const QString& Anexo2, const QString& Anexo3, const QString& Anexo4,
                const QString& Anexo5, const QString& Anexo6, const QString& Anexo7, const QString& Anexo8,
                const QString& Anexo9, const QString& Anexo10, const QString& ProgramaEmail)
{
    QStringList anexos;
    // Keeps the order of the parameters and leaves out empty ones, so gaps between them do no
    // harm.
    for (const QString* a : {&Anexo1, &Anexo2, &Anexo3, &Anexo4, &Anexo5, &Anexo6, &Anexo7, &Anexo8, &Anexo9, &Anexo10})
        if (!a->isEmpty())
            anexos << *a;
    // A result of 0 does not mean that the e-mail was sent: only route 3 returns another value,
    // -1, and an unknown route does nothing and gives 0.
    switch (Xemail_UsarConfiguracaoQORParaEnvio) {
    case 0:
        return RotaSmtp(Para, Assunto, Corpo, Mostrar, anexos);
    case 1:
        // This exception goes straight to the caller, unlike those raised inside EnviaSmtp.
        throw Exception(QStringLiteral(
            "Automação OLE \"outlook.application\" não disponível neste sistema: use o envio por SMTP (0) ou o "
            "programa de e-mail (2)."));
    case 2:
        // Corpo and Mostrar have no effect on this route: the mail program opens with recipients,
        // subject and attachments only.
        return RotaProgramaEmail(ProgramaEmail, Para, Assunto, anexos);
    case 3:
        qWarning("Simple MAPI não disponível neste sistema: o e-mail não foi enviado.");
        return -1;
    default:
        return 0;
    }
}
