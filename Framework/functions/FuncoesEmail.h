// E-mail: the account settings, SMTP sending and the delivery routes.
#pragma once
#include "platform/net/MailMessage.h"

#include <QString>
#include <QStringList>

#include <functional>

// --- visible to scripts: the e-mail account, filled by the host program or by scripts ---
inline QString xemail_POP_SERVIDOR;
inline QString xemail_POP_PORTA;
inline QString xemail_POP_CONTA; // also a recipient of every e-mail the SMTP route sends
inline QString xemail_POP_SENHA;
inline QString xemail_POP_AUTENTICACAO_SSL;
enum TIdSSLVersion { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1, sslvTLSv1_1, sslvTLSv1_2 };
inline TIdSSLVersion xemail_POP_VersaoSSL = sslvSSLv2;
inline QString xemail_EMAIL;     // sender address
inline QString xemail_remetente; // sender display name
inline QString xemail_SMTP_SERVIDOR;
inline QString xemail_SMTP_PORTA;
inline QString xemail_SMTP_TIPO_AUTENTICACAO; // "N…": no authentication
inline QString xemail_SMTP_CONTA;
inline QString xemail_SMTP_SENHA;
inline QString xemail_SMTP_AUTENTICACAO_SSL; // "S" or "1": TLS
inline TIdSSLVersion xemail_SMTP_VersaoSSL = sslvSSLv2;
inline QString xemail_assinatura_email; // HTML appended to bodies
// 0 review and SMTP, 1 the Windows mail client's automation, 2 the user's mail program,
// 3 Simple MAPI; others do nothing.
inline int Xemail_UsarConfiguracaoQORParaEnvio = 0;

TIdSSLVersion IntToSSLVersion(int Valor);
int SSLVersionToInt(TIdSSLVersion Versao);

// Sends one e-mail over SMTP. Mensagem, when given, is a message already built (its
// bodies, pictures and attachments are kept; Corpo and Anexos are then unused); it stays
// the caller's. The POP arguments, the two ignored integers and the POP TLS flag and
// version configure nothing. True when the server accepted the message. Silencioso: no
// dialog, Erro receives the last failure; otherwise failures are shown and a refused
// send may be repeated. Recipients are separated by ";" or ","; one of them malformed
// (each must be "addr", "<addr>" or "Name <addr>") sends nothing and is named in the
// failure, as is a recipient the server refuses; a server's refusal at any step is given
// with its code and text. An address with non-ASCII characters goes only to a server that
// offers SMTPUTF8. With the TLS flag, the connection is
// TLS from its first byte, or STARTTLS on ports 25 and 587; the server's certificate is
// verified against the system's store and the file named by the setting
// ZEQ_SMTP_CA_FILE, if any.
bool EnviaMailSistema(const net::TMailMessage* Mensagem, const QString& PopServidor, const QString& PopPorta,
                      const QString& PopConta, const QString& PopSenha, const QString& EmailRemetente,
                      const QString& PopSSL, TIdSSLVersion PopVersaoSSL, const QString& NomeRemetente,
                      const QString& SmtpServidor, const QString& SmtpPorta, const QString& SmtpTipoAutenticacao,
                      const QString& SmtpConta, const QString& SmtpSenha, const QString& SmtpSSL,
                      TIdSSLVersion SmtpVersaoSSL, const QString& Destinatarios, const QString& Assunto,
                      const QString& Corpo, const QStringList* Anexos, int Reservado1, bool Silencioso,
                      QString& Erro, int Reservado2);

// Hands one e-mail to the route chosen by Xemail_UsarConfiguracaoQORParaEnvio. Route 0
// shows the editor (when Mostrar) and sends over SMTP, to the recipients and to
// xemail_POP_CONTA (a bare login name there goes to the server as it is); route 2 opens the user's mail
// program (ProgramaEmail when it names an executable, else the desktop's through
// xdg-email); route 1 throws: it does not exist here; route 3 gives -1 (no Simple MAPI
// here). The result is 0 on routes 0 and 2.
int EnviarEMail(const QString& De, const QString& Para, const QString& Assunto, const QString& Corpo, bool Mostrar,
                const QString& Anexo1, const QString& Anexo2, const QString& Anexo3, const QString& Anexo4,
                const QString& Anexo5, const QString& Anexo6, const QString& Anexo7, const QString& Anexo8,
                const QString& Anexo9, const QString& Anexo10, const QString& ProgramaEmail);

// Lets the user edit Html in the editor; true, with the edited HTML, when the changes are applied.
bool EditorHtml(QString& Html);
// Lets the user compose an e-mail in the editor without sending it: recipients, subject,
// the HTML body and the attachment list come back as the user left them. True when the
// user pressed "Enviar" (or the editor was not shown).
bool EnviaMailTela(QString& Para, QString& Assunto, QString& Corpo, const QString& Assinatura, QStringList& Anexos,
                   bool Mostrar);

// The body with each CR as "<br />", and one more when the result is not blank.
QString PreparaCorpoEmail(const QString& Corpo);
// The signature without "<html>" and "</html>".
QString PreparaAssinaturaEmail(const QString& Assinatura);

// How the routines ask whether the machine is online (tests replace it; nullptr restores it).
void SetVerificaConexaoInternet(std::function<bool()> verifica);
// How the e-mail routines show the editor: modally by default (tests replace it; nullptr restores it).
class TFMEditorHTML;
void SetExibeEditorEmail(std::function<void(TFMEditorHTML&)> exibe);
