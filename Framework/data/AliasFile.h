// The alias file "ZEQ.ini": where it is looked for, its sections and keys, and TAlias.
#pragma once
#include "Framework/functions/TipoBanco.h"
#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>

// The alias file "ZEQ.ini": one section per alias, the section name being the alias
// name. The user name and password stand scrambled in "Password" (other programs of the
// family read the same file, so the format stays); the file is written with mode 0600.

ZEQ_DECLARE_EXCEPTION(EArquivoAliasNaoEncontrado, Exception)
ZEQ_DECLARE_EXCEPTION(EAliasNaoEncontrado, Exception)

enum TTipoAutenticacaoSQLServer { taNone, taSQLServerAuthentication, taWindowsAuthentication };

// One alias. The password is plain here; it is scrambled only in the file.
struct TAlias
{
    QString Alias;
    TTipoBanco TipoBanco = tbInterbase;
    QString HostName;
    QString Path;
    QString CharSet;
    QString DataBase;
    TTipoAutenticacaoSQLServer TipoAutenticacao = taNone;
    QString UserName;
    QString Password;
};

inline const QString SecaoMenu = QStringLiteral("MENU");
inline const QString SecaoQOR = QStringLiteral("QOR");
inline const QString NomeArquivoAlias = QStringLiteral("ZEQ.ini");

// "tbInterbase", "tbMySQL", "tbOracle", "tbSQLServer", "tbODBC".
QString TipoBancoToStr(TTipoBanco TipoBanco);
// Exact, case-sensitive comparison with the five texts; anything else is tbInterbase.
TTipoBanco StrToTipoBanco(const QString& Texto);

// Stored code of an authentication kind: SQL Server 0 (SQL Server login) or 1, ODBC 0,
// every other kind -1.
int TipoAutenticacaoToInt(TTipoBanco TipoBanco, TTipoAutenticacaoSQLServer Tipo);
QString TipoAutenticacaoToStr(TTipoBanco TipoBanco, TTipoAutenticacaoSQLServer Tipo);
// -1 taNone, 0 SQL Server login, 1 Windows login; anything else taNone.
TTipoAutenticacaoSQLServer IntToTipoAutenticacao(int Codigo);
TTipoAutenticacaoSQLServer StrToTipoAutenticacao(const QString& Codigo);

// Interleaves the two texts (first of each, second of each, ...) up to the longer one,
// a blank standing for a missing character. DesmontaSenha gives the second text back:
// the characters at even positions, trimmed.
QString MontaSenha(const QString& xUsuario, const QString& xSenha);
QString DesmontaSenha(const QString& xTexto);

// Where the alias file is looked for, in order:
//  1. "ZEQ.ini" in the program's folder;
//  2. "ZEQ.ini" in its parent;
//  3. "ZEQ Software/ZEQ.Ini" under the program-files folder, else
//     "ZEQ Software/QOR/ZEQ.Ini" there.
// The program-files folder is $ZEQ_PROGRAM_FILES, "/opt" when unset. There is no
// fallback beyond these: EArquivoAliasNaoEncontrado "Nao encontrou o arquivo" + the last
// path tried. Doubled "/" become one, except a leading "//".
struct TLocalAlias
{
    QString PastaPrograma;      // empty: the running program's folder
    QString PastaProgramFiles;  // empty: $ZEQ_PROGRAM_FILES, else "/opt"
};
QString LocalizaArquivoAlias(const TLocalAlias& Local = {});

// The running program's folder, without a trailing separator.
QString PastaDoPrograma();
QString PastaProgramFiles();

// Reads and writes of the alias file (Arquivo is the file's full path). Every call opens
// the file for that one operation.
QString AliasLeString(const QString& Arquivo, const QString& Sessao, const QString& Ident, const QString& Padrao);
void AliasGravaString(const QString& Arquivo, const QString& Sessao, const QString& Ident, const QString& Valor);
QStringList AliasLista(const QString& Arquivo, bool IgnoraAliasMenu);
void AliasRemove(const QString& Arquivo, const QString& Alias);
bool AliasExiste(const QString& Arquivo, const QString& Alias);
// Writes the alias (password scrambled with the user name); with ConfiguraMenu the
// same alias again as section "MENU". A blank name shows the error dialog and writes
// nothing.
void AliasGrava(const QString& Arquivo, const TAlias& Alias, bool ConfiguraMenu);
// Reads section Secao; the password comes back plain.
TAlias AliasLe(const QString& Arquivo, const QString& Secao);
