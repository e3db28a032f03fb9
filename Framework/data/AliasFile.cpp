// Alias file search order, reading and writing; user and password always stored scrambled.
#include "Framework/data/AliasFile.h"

#include "Framework/functions/FuncoesCripto.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/rtl/IniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Finds the alias INI file and converts its sections to and from TAlias records.
// LocalizaArquivoAlias yields the path that callers then pass to the read, write, list and remove
// functions; no state is kept between calls, as each one opens its own TIniFile. AliasGrava and
// AliasLe mirror each other: enum values pass through the text converters, and the password
// through the FuncoesCripto pair. These names are indexed by the TTipoBanco value, so their order
// must follow that enum.
const char* const NomesTipoBanco[] = {"tbInterbase", "tbMySQL", "tbOracle", "tbSQLServer", "tbODBC"};

// Doubled separators become one; a leading pair (a network path) stays.
QString NormalizaCaminho(QString caminho)
{
    // The leading pair is set aside before the clean-up: "//srv//a///b" is reduced to "srv/a/b"
    // and gets its "//" back.
    const bool rede = caminho.startsWith(QStringLiteral("//"));
    QString corpo = rede ? caminho.mid(2) : caminho;
    // One pass is not enough: it turns three separators into two, so the loop runs until no pair
    // is left.
    while (corpo.contains(QStringLiteral("//")))
        corpo.replace(QStringLiteral("//"), QStringLiteral("/"));
    return rede ? QStringLiteral("//") + corpo : corpo;
}

QString Junta(const QString& pasta, const QString& nome)
{
    // The root folder already ends in a separator and must not get a second one.
    return pasta.endsWith(u'/') ? pasta + nome : pasta + u'/' + nome;
}

bool Existe(const QString& caminho)
{
    // A folder that happens to have the file's name does not count as found.
    return QFileInfo(caminho).isFile();
}

// The parent of a folder given without trailing separator; the root stays the root.
QString PastaPai(const QString& pasta)
{
    QString p = pasta;
    // Trailing separators go first, or the cut would only remove them: "/opt/app/" becomes
    // "/opt/app" and then "/opt". The size test keeps "/" itself.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype barra = p.lastIndexOf(u'/');
    if (barra <= 0)
        return QStringLiteral("/");
    return p.left(barra);
}

} // namespace

QString TipoBancoToStr(TTipoBanco TipoBanco)
{
    const int i = static_cast<int>(TipoBanco);
    // A value outside the table, such as one cast from a bad number, falls back to the first name
    // instead of reading past the array.
    if (i < 0 || i >= static_cast<int>(std::size(NomesTipoBanco)))
        return QString::fromLatin1(NomesTipoBanco[0]);
    return QString::fromLatin1(NomesTipoBanco[i]);
}

// The comparison is exact, including case. Unknown or empty text gives tbInterbase, so a section
// without the key still loads.
TTipoBanco StrToTipoBanco(const QString& Texto)
{
    for (int i = 0; i < static_cast<int>(std::size(NomesTipoBanco)); ++i)
        if (Texto == QLatin1String(NomesTipoBanco[i]))
            return static_cast<TTipoBanco>(i);
    return tbInterbase;
}

// SQL Server stores 0 for its own authentication and 1 for anything else, taNone included. ODBC
// stores 0, and the other databases store -1, which reads back as taNone.
int TipoAutenticacaoToInt(TTipoBanco TipoBanco, TTipoAutenticacaoSQLServer Tipo)
{
    switch (TipoBanco) {
    case tbSQLServer:
        return Tipo == taSQLServerAuthentication ? 0 : 1;
    case tbODBC:
        return 0;
    default:
        return -1;
    }
}

QString TipoAutenticacaoToStr(TTipoBanco TipoBanco, TTipoAutenticacaoSQLServer Tipo)
{
    return QString::number(TipoAutenticacaoToInt(TipoBanco, Tipo));
}

TTipoAutenticacaoSQLServer IntToTipoAutenticacao(int Codigo)
{
    switch (Codigo) {
    case 0:
        return taSQLServerAuthentication;
    case 1:
        return taWindowsAuthentication;
    default:
        return taNone;
    }
}

TTipoAutenticacaoSQLServer StrToTipoAutenticacao(const QString& Codigo)
{
    if (Codigo == QLatin1String("0"))
        return taSQLServerAuthentication;
    if (Codigo == QLatin1String("1"))
        return taWindowsAuthentication;
    return taNone;
}

// Interleaves the two texts, user first, padding the shorter with spaces: "ab" and "xyz" give
// "axby z". The password always sits at the odd positions, where DesmontaSenha looks for it.
QString MontaSenha(const QString& xUsuario, const QString& xSenha)
{
    const qsizetype n = std::max(xUsuario.size(), xSenha.size());
    QString r;
    r.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i) {
        r += i < xUsuario.size() ? xUsuario.at(i) : QChar(u' ');
        r += i < xSenha.size() ? xSenha.at(i) : QChar(u' ');
    }
    return r;
}

// Takes positions 1, 3, 5 and so on: "axby z" gives "xyz". Trimming drops the padding added when
// the user name was longer, and with it any spaces at the ends of the password itself.
QString DesmontaSenha(const QString& xTexto)
{
    QString r;
    for (qsizetype i = 1; i < xTexto.size(); i += 2)
        r += xTexto.at(i);
    return r.trimmed();
}

QString PastaDoPrograma()
{
    QString pasta;
    // Qt knows the program's folder only once an application object exists; before that, the
    // running executable's link under /proc supplies it.
    if (QCoreApplication::instance())
        pasta = QCoreApplication::applicationDirPath();
    if (pasta.isEmpty())
        pasta = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return pasta;
}

QString PastaProgramFiles()
{
    const QString configurada = qEnvironmentVariable("ZEQ_PROGRAM_FILES");
    return configurada.isEmpty() ? QStringLiteral("/opt") : configurada;
}

// Tries the program's folder, its parent, and then two places under the program files folder; the
// first file found wins. The folders in Local take precedence over the detected ones when they are
// not empty. If nothing is found, the exception names only the last path tried.
QString LocalizaArquivoAlias(const TLocalAlias& Local)
{
    const QString programa = Local.PastaPrograma.isEmpty() ? PastaDoPrograma() : Local.PastaPrograma;
    QString caminho = Junta(programa, NomeArquivoAlias);
    if (!Existe(caminho)) {
        caminho = Junta(PastaPai(programa), NomeArquivoAlias);
        if (!Existe(caminho)) {
            const QString programFiles = Local.PastaProgramFiles.isEmpty() ? PastaProgramFiles() : Local.PastaProgramFiles;
            caminho = Junta(programFiles, QStringLiteral("ZEQ Software/ZEQ.Ini"));
            if (!Existe(caminho)) {
                caminho = Junta(programFiles, QStringLiteral("ZEQ Software/QOR/ZEQ.Ini"));
                if (!Existe(caminho))
                    throw EArquivoAliasNaoEncontrado(QStringLiteral("Nao encontrou o arquivo") + NormalizaCaminho(caminho));
            }
        }
    }
    return NormalizaCaminho(caminho);
}

QString AliasLeString(const QString& Arquivo, const QString& Sessao, const QString& Ident, const QString& Padrao)
{
    return TIniFile(Arquivo, true).ReadString(Sessao, Ident, Padrao);
}

void AliasGravaString(const QString& Arquivo, const QString& Sessao, const QString& Ident, const QString& Valor)
{
    TIniFile(Arquivo, true).WriteString(Sessao, Ident, Valor);
}

QStringList AliasLista(const QString& Arquivo, bool IgnoraAliasMenu)
{
    QStringList secoes;
    TIniFile(Arquivo, true).ReadSections(secoes);
    // The menu section is a copy of an alias kept for the menu, so callers listing real aliases
    // can leave it out, whatever its letter case.
    if (IgnoraAliasMenu)
        secoes.removeIf([](const QString& s) { return s.compare(SecaoMenu, Qt::CaseInsensitive) == 0; });
    return secoes;
}

void AliasRemove(const QString& Arquivo, const QString& Alias)
{
    TIniFile(Arquivo, true).EraseSection(Alias);
}

bool AliasExiste(const QString& Arquivo, const QString& Alias)
{
    return TIniFile(Arquivo, true).SectionExists(Alias);
}

void AliasGrava(const QString& Arquivo, const TAlias& Alias, bool ConfiguraMenu)
{
    // The trimmed name serves only this test; the section is written under the name exactly as
    // given.
    if (Alias.Alias.trimmed().isEmpty()) {
        MsgErro(QStringLiteral("Insira corretamento o nome do Alias!"), QStringLiteral("Erro!"));
        return;
    }
    const QString secao = Alias.Alias;
    const QString senha = CriptografaSenhaConnection(Alias.UserName, Alias.Password);
    // One replacement of the file: the alias is written whole or not at all.
    QList<QPair<QString, QString>> chaves = {
        {QStringLiteral("Alias"), Alias.Alias},
        {QStringLiteral("TipoBanco"), TipoBancoToStr(Alias.TipoBanco)},
        {QStringLiteral("Hostname"), Alias.HostName},
        {QStringLiteral("Path"), Alias.Path},
        {QStringLiteral("CharSet"), Alias.CharSet},
        {QStringLiteral("DataBase"), Alias.DataBase},
        {QStringLiteral("User_Name"), Alias.UserName},
        {QStringLiteral("Password"), senha},
        {QStringLiteral("TipoAutenticacao"), TipoAutenticacaoToStr(Alias.TipoBanco, Alias.TipoAutenticacao)},
    };
    // The menu section gets no version key; every other alias is written with version 0, even when
    // it already exists.
    if (secao.compare(SecaoMenu, Qt::CaseInsensitive) != 0)
        chaves.append({QStringLiteral("Versao"), QStringLiteral("0")});
    TIniFile(Arquivo, true).WriteStrings(secao, chaves);
    // The menu copy carries the same data under the menu's name. Passing false ends the recursion
    // after this one extra write.
    if (ConfiguraMenu) {
        TAlias menu = Alias;
        menu.Alias = SecaoMenu;
        AliasGrava(Arquivo, menu, false);
    }
}

// Missing keys do not fail: texts come back empty, the database type becomes tbInterbase, and an
// absent authentication key counts as "0", SQL Server authentication. The name is taken from
// Secao, not from the stored "Alias" key.
TAlias AliasLe(const QString& Arquivo, const QString& Secao)
{
    TIniFile ini(Arquivo, true);
    TAlias a;
    a.Alias = Secao;
    a.TipoBanco = StrToTipoBanco(ini.ReadString(Secao, QStringLiteral("TipoBanco"), QString()));
    a.HostName = ini.ReadString(Secao, QStringLiteral("Hostname"), QString());
    a.Path = ini.ReadString(Secao, QStringLiteral("Path"), QString());
    a.CharSet = ini.ReadString(Secao, QStringLiteral("CharSet"), QString());
    a.DataBase = ini.ReadString(Secao, QStringLiteral("DataBase"), QString());
    a.UserName = ini.ReadString(Secao, QStringLiteral("User_Name"), QString());
    a.TipoAutenticacao = StrToTipoAutenticacao(ini.ReadString(Secao, QStringLiteral("TipoAutenticacao"), QStringLiteral("0")));
    a.Password = DescriptografaSenhaConnection(ini.ReadString(Secao, QStringLiteral("Password"), QString()));
    return a;
}
