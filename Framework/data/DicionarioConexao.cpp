// The connection's dictionary duties: load (from the cache file or the tables), identity, field updates.
// The connection's part of the data dictionary: loading (from the cache file when it
// fits this database and version, else from the dictionary tables), and the look-ups.
#include "Framework/data/DicionarioCache.h"
#include "Framework/data/DicionarioDados.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtDebug>

namespace {

const QString ExtensaoCache = QStringLiteral(".tsg");

// Where a cache may live: beside the program, else (read-only program folder) the
// user's cache folder.
QStringList PastasCache(const QString& pastaPrograma)
{
    QStringList pastas{pastaPrograma};
    const QString usuario = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!usuario.isEmpty())
        pastas << QDir(usuario).filePath(QStringLiteral("zeq"));
    return pastas;
}

// The version becomes a file name: only letters, digits, ".", "-" and "_", and no "..",
// so a dictionary row cannot point the cache outside its folder. Empty is a valid version.
bool VersaoServeDeNome(const QString& versao)
{
    if (versao.contains(QLatin1String("..")))
        return false;
    for (const QChar c : versao)
        if (!(c.isLetter() || c.isDigit() || c == u'.' || c == u'-' || c == u'_'))
            return false;
    return true;
}

bool LeCache(const QString& arquivo, const QString& identidade, const QString& versao, TArrayOfTabela& tabelas)
{
    QFile f(arquivo);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    return DesserializaDicionario(f.readAll(), identidade, versao, tabelas);
}

// Writes the cache into the first folder that takes it, then removes the other caches
// of that folder. A cache that cannot be written costs only the next start's time.
void GravaCache(const QStringList& pastas, const QString& nome, const QByteArray& dados)
{
    for (const QString& pasta : pastas) {
        if (!QDir().mkpath(pasta))
            continue;
        const QString arquivo = QFileInfo(QDir(pasta).filePath(nome)).absoluteFilePath();
        QSaveFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
            continue;
        const QFileInfoList outros = QDir(pasta).entryInfoList({QStringLiteral("*") + ExtensaoCache}, QDir::Files);
        for (const QFileInfo& outro : outros)
            if (outro.absoluteFilePath() != arquivo)
                QFile::remove(outro.absoluteFilePath());
        return;
    }
    qWarning("Cache do dicionário de dados não gravado (%s)", qPrintable(nome));
}

} // namespace

void TQORConnection::CarregarTabelasSistema()
{
    if (!XTabelasSistema.empty())
        return;
    TSqlConnection& sql = SqlConnection();

    const QString versao = VersaoDicionario(sql);
    const QString nome = versao + ExtensaoCache;
    // Two databases with the same version must not share a cache.
    const QString identidade = IdentidadeBanco();
    const bool usaCache = VersaoServeDeNome(versao);
    if (!usaCache)
        qWarning("Versão do dicionário de dados imprópria para nome de arquivo: cache não usado");
    const QStringList pastas = usaCache ? PastasCache(PastaCacheDicionario()) : QStringList();

    // Built aside and put in place only when complete: a failure leaves the dictionary
    // empty, so the next load starts again.
    TArrayOfTabela tabelas;
    std::vector<TCampoLookupGeral> lookups;
    for (const QString& pasta : pastas) {
        if (!LeCache(QDir(pasta).filePath(nome), identidade, versao, tabelas))
            continue;
        try {
            lookups = LeCamposLookupGeral(sql);
            XTabelasSistema = std::move(tabelas);
            CamposLookupGeral = std::move(lookups);
            return;
        } catch (const Exception&) {
            tabelas.clear();
            break;
        }
    }

    tabelas = LeDicionarioDoBanco(sql, lookups);
    if (usaCache)
        GravaCache(pastas, nome, SerializaDicionario(identidade, versao, tabelas));
    XTabelasSistema = std::move(tabelas);
    CamposLookupGeral = std::move(lookups);
}

QString TQORConnection::IdentidadeBanco()
{
    return ::TipoBancoToStr(TipoBanco()) + u'|' + driverName_ + u'|' + ParamValue(QStringLiteral("Server")) + u'|' +
           ParamValue(QStringLiteral("DataSource")) + u'|' + ParamValue(QStringLiteral("Database"));
}

void TQORConnection::AtualizaSAtrib()
{
    XTabelasSistema.clear();
    CamposLookupGeral.clear();
    CarregarTabelasSistema();
}

int TQORConnection::PosTabela(const QString& PNome) const
{
    for (std::size_t i = 0; i < XTabelasSistema.size(); ++i)
        if (XTabelasSistema[i].NomeTabela.compare(PNome, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int TQORConnection::PosCampo(const QString& pNomeTabela, const QString& pNomeCampo) const
{
    int tabela = -1;
    return PosCampo(pNomeTabela, pNomeCampo, tabela);
}

int TQORConnection::PosCampo(const QString& pNomeTabela, const QString& pNomeCampo, int& IndexTabela) const
{
    IndexTabela = -1;
    const int t = PosTabela(pNomeTabela);
    if (t < 0)
        return -1;
    const std::vector<TSatrib>& campos = XTabelasSistema[static_cast<std::size_t>(t)].Campos;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (campos[i].Campo.compare(pNomeCampo, Qt::CaseInsensitive) == 0) {
            IndexTabela = t;
            return static_cast<int>(i);
        }
    }
    return -1;
}
