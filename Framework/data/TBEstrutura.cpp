// Keeping a table's structure in line with the data dictionary: create, align, keys, indexes.
#include "Framework/data/TB.h"

#include "Framework/data/NomesDicionario.h"

#include "Framework/functions/FuncoesMensagens.h"
#include "platform/os/AsideFile.h"
#include "platform/sql/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {

// Creates, alters and indexes database tables so that they match the definitions in SATRIB,
// SINDSEC and SINDSECA. Dictionary rows become column definitions for the target's kind of
// database, which are joined into create or alter statements; indexes and keys are looked up
// through queries the connection's dialect supplies. The dictionary is read over the table's own
// connection when it has one, while the statements run on the connection passed in, so the two may
// be different databases. Names from dictionary rows pass through NomeDaLinha before they enter a
// statement. At the end, rows can also be copied in from another dataset.
Q_LOGGING_CATEGORY(lcEstrutura, "zeq.tb.estrutura")

const QString CR_LF = QStringLiteral("\r\n");

QString Q(const QString& s)
{
    return TSqlDialect::QuotedString(s);
}

// Letter case is ignored because databases return column names in different cases; a missing
// column gives -1.
int Coluna(const TSqlResult& r, const char* nome)
{
    for (size_t i = 0; i < r.Columns.size(); ++i)
        if (r.Columns[i].Name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// A missing column, a row past the end and a blank value all give empty text, so callers can read
// row 0 of an empty result without checking first.
QString Valor(const TSqlResult& r, size_t linha, const char* nome)
{
    const int c = Coluna(r, nome);
    if (c < 0 || linha >= r.Rows.size())
        return {};
    return r.Rows[linha][static_cast<size_t>(c)].AsString().trimmed();
}

// With a "group by ... having count(*) > 1" query this is the size of the first duplicated group:
// a key held by 3 rows gives 3, and no duplicates means no rows and 0. Callers may rely on zero or
// not zero, not on the total.
qint64 PrimeiroTotal(const TSqlResult& r)
{
    if (r.Rows.empty() || r.Rows[0].empty() || r.Rows[0][0].IsNullOrEmpty())
        return 0;
    return r.Rows[0][0].AsInt64();
}

// The dictionary rows a table is created from, in sequence order.
const QString LinhasSatrib = QStringLiteral(
    " select distinct ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA, MASCARA, DISCRIMINACAO, "
    "VALOR_PADRAO, SOMENTE_LEITURA, VISIVEL, PREENCHIMENTO_OBRIGATORIO, INCREMENTO, LOOKUP_ARQUIVO, "
    "LOOKUP_CP_PESQUISA, LOOKUP_INDICE, LOOKUP_CP_CHAVE, LOOKUP_CP_RETORNO, LOG, CALCULO from SATRIB "
    "where Upper(ARQUIVO) = %1 and (TIPO is null or TIPO <> 'ftAggregate') order by SEQUENCIA");

// "SATRIB TCLIENTE, sequência 3": where a bad name came from.
QString LinhaSatrib(const QString& tabela, const TSqlResult& r, size_t linha, const char* sequencia)
{
    return QStringLiteral("SATRIB ") + tabela + QString::fromUtf8(", sequência ") + Valor(r, linha, sequencia);
}

QString& PastaErroCria()
{
    // One value for the whole program, shared by all tables.
    static QString pasta;
    return pasta;
}

} // namespace

QString TTB::Campo(const QString& Tipo, int Obrigatorio, const QString& Tamanho, const QString& Padrao,
                   const QString& Calculo) const
{
    // Without a connection, the database kind is taken from the internal query.
    TQORConnection* c = Connection();
    return Campo(c ? c->TipoBanco() : internal_->XTpBanco(), Tipo, Obrigatorio, Tamanho, Padrao, Calculo);
}

// Builds what follows the column name. On tbMySQL, "ftString" with size "30", required and without
// a default, gives " varchar (30) not null ". A database kind or type not handled gives empty
// text, which callers append as it stands.
QString TTB::Campo(TTipoBanco Banco, const QString& Tipo, int Obrigatorio, const QString& Tamanho,
                   const QString& Padrao, const QString& Calculo)
{
    const QString t = Tipo.toUpper();
    enum { Texto, Numero, Outro, Nenhum } familia = Nenhum;
    // The number picks one of the four spellings in por, whose arguments therefore must stay in
    // the order Interbase, MySQL, Oracle, SQL Server.
    const int k = Banco == tbInterbase ? 0 : Banco == tbMySQL ? 1 : Banco == tbOracle ? 2 : Banco == tbSQLServer ? 3 : -1;
    if (k < 0)
        return {};
    QString tam = Tamanho.trimmed();
    // A missing or zero size becomes 150, which matters just for text, the one group that uses it.
    if (tam.isEmpty() || tam == QLatin1String("0"))
        tam = QStringLiteral("150");
    QString r;
    auto por = [k](const char* fb, const char* my, const char* ora, const char* ms) {
        const char* v[] = {fb, my, ora, ms};
        return QString::fromLatin1(v[k]);
    };
    // A dictionary row without a type is treated as text.
    if (t == QLatin1String("FTSTRING") || t == QLatin1String("FTGUID") || t.isEmpty()) {
        familia = Texto;
        r = k == 0 ? QStringLiteral(" varchar (") + tam + QStringLiteral(") character set WIN1252")
          : k == 2 ? QStringLiteral(" Nvarchar2 (") + tam + u')'
                   : QStringLiteral(" varchar (") + tam + u')';
    } else if (QStringList{"FTINTEGER", "FTSMALLINT", "FTBOOLEAN", "FTWORD", "FTAUTOINC", "FTLARGEINT"}.contains(t)) {
        familia = Numero;
        r = por(" integer ", " int ", " number (9) ", " int ");
    } else if (QStringList{"FTFLOAT", "FTCURRENCY", "FTSISTEMAFLOATVLUNITARIO", "FTSISTEMAFLOATPERCENTUAL",
                           "FTSISTEMAFLOATQUANTIDADE", "FTSISTEMAFATORCONVERSAO", "FTSISTEMAFLOATDECIMAL4"}
                   .contains(t)) {
        familia = Numero;
        r = por(" double Precision ", " double ", " number ", " float  ");
    } else if (t == QLatin1String("FTDATE")) {
        familia = Outro;
        r = por(" Date ", " date ", " date  ", " datetime  ");
    } else if (t == QLatin1String("FTTIME")) {
        familia = Outro;
        r = por(" time ", " time ", " TIMESTAMP  ", " datetime  ");
    } else if (t == QLatin1String("FTDATETIME")) {
        familia = Outro;
        r = por(" TIMESTAMP ", " datetime ", " TIMESTAMP  ", " datetime  ");
    } else if (t == QLatin1String("FTBLOB") || t == QLatin1String("FTMEMO") || t == QLatin1String("FTGRAPHIC")) {
        familia = Outro;
        r = por(" BLOB SUB_TYPE 0 SEGMENT SIZE 80 ", " LONGBLOB ", " BLOB  ", " varbinary(max) ");
    }
    if (familia == Nenhum)
        return {};
    // A calculated column gets no default, and neither do dates, times and blobs. Numbers are
    // quoted like text, so 0 becomes "default '0'". They need no leading blank because their type
    // names end in one.
    if (Calculo.trimmed().isEmpty() && !Padrao.isEmpty()) {
        // The value goes into the DDL as a literal: its quotes are doubled.
        if (familia == Texto)
            r += QStringLiteral(" default ") + Q(Padrao);
        else if (familia == Numero)
            r += QStringLiteral("default ") + Q(Padrao);
    }
    // The order of clauses matters: the default comes before "not null", and Interbase expects the
    // collation after both.
    if (Obrigatorio == 1)
        r += QStringLiteral(" not null ");
    if (familia == Texto && k == 0)
        r += QStringLiteral(" collate PXW_INTL850");
    return r;
}

QString TTB::ArquivoErroCria()
{
    // A folder set by SetPastaErroCria is used as it is; "zeq" is appended only to the default
    // one. The path is merely computed here, nothing is created on disk.
    QString pasta = PastaErroCria();
    if (pasta.isEmpty()) {
        // The user's own settings folder: the program's folder is shared and not the user's.
        pasta = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (pasta.isEmpty())
            pasta = QDir::homePath() + QStringLiteral("/.config");
        pasta = QDir(pasta).filePath(QStringLiteral("zeq"));
    }
    return QDir(pasta).filePath(QStringLiteral("erroCria.sql"));
}

void TTB::SetPastaErroCria(const QString& Pasta)
{
    // Setting an empty text brings the default folder back.
    PastaErroCria() = Pasta;
}

namespace {

// Written aside and renamed over the old one: a link planted under the name is replaced,
// never followed. Only a help for whoever reads it, so a failure is left at a log line.
void GravaErroCria(const QString& texto)
{
    const QString arquivo = TTB::ArquivoErroCria();
    try {
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        TAsideFile f(arquivo);
        const QByteArray dados = texto.toUtf8();
        // A short write counts as a failure, so Commit is not reached with half a statement.
        if (f.File().write(dados) != dados.size())
            throw Exception(f.File().errorString());
        f.Commit();
    } catch (const Exception& e) {
        qCWarning(lcEstrutura) << "create statement not saved to" << arquivo << ":" << e.Message();
    }
}

} // namespace

QString TTB::TextoCriacao(TQORConnection* Alvo, const QString& Nome, const QString& Criado)
{
    // The dictionary is the table's own; the columns are written for the target's kind.
    const TSqlResult r = Consulta(Connection() ? Connection() : Alvo, LinhasSatrib.arg(Q(Nome)));
    // Callers depend on this exception: it comes before they drop anything, so a table without
    // dictionary rows is not lost.
    if (r.Rows.empty())
        throw Exception(QStringLiteral("SAtrib da tabela ") + Nome + QStringLiteral(" não existe!"));
    // Criado has to end with the opening bracket, since the column lines follow directly and the
    // closing one is added at the end.
    QStringList linhas{Criado};
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        const QString linha = LinhaSatrib(Nome, r, i, "SEQUENCIA");
        // CHAVE_DE_PESQUISA decides "not null": the value 1 makes the column required, and text
        // that is no number counts as 0. Default values are upper-cased on the way, so "sim"
        // becomes 'SIM'.
        QString l = NomeDaLinha(Valor(r, i, "NOME"), linha) +
                    Campo(Alvo->TipoBanco(), Valor(r, i, "TIPO"), Valor(r, i, "CHAVE_DE_PESQUISA").toInt(),
                          TamanhoDaLinha(Valor(r, i, "TAMANHO"), linha), Valor(r, i, "VALOR_PADRAO").toUpper(),
                          Valor(r, i, "CALCULO").toUpper());
        // A comma after all columns but the last, or the statement would not parse.
        if (i + 1 < r.Rows.size())
            l += u',';
        linhas << l;
    }
    linhas << QStringLiteral(" )");
    return linhas.join(CR_LF) + CR_LF;
}

// Returns true only if the create statement went through. Without Backup an existing table is left
// alone and the answer is false. With Backup an empty copy of the structure is made under the name
// with a "B" in front, TCLIENTE giving BTCLIENTE; no rows are copied.
bool TTB::CriaTabela(TQORConnection* Conexcao, const QString& Nome_tabela, bool Backup)
{
    if (!Conexcao)
        return false;
    const QString nome = Nome_tabela.toUpper();
    QStringList tabelas;
    Conexcao->GetTableNames(tabelas, true);
    bool existe = false;
    for (const QString& t : tabelas)
        existe = existe || t.toUpper() == nome;
    if (existe && !Backup)
        return false;
    // The dictionary is read before anything is dropped.
    const QString texto = TextoCriacao(Conexcao, nome, Backup ? QStringLiteral("Create Table B") + nome + u'('
                                                    : QStringLiteral("Create Table ") + nome + QStringLiteral(" ("));
    // An earlier backup table would block the new one, so it is dropped first, together with its
    // rows.
    if (Backup && ExisteTabela(Conexcao, QStringLiteral("B") + nome))
        Conexcao->ExecuteDirect(QStringLiteral("drop table B") + nome);
    // Saved before it runs, so the text is there to read however the statement ends.
    GravaErroCria(texto);
    bool ok = false;
    try {
        ok = Conexcao->ExecuteDirect(texto);
    } catch (const Exception& e) {
        GravaErroCria(texto);
        // A refused statement is shown to the user and reported as false, not thrown, so callers
        // have to look at the result.
        MsgInfo(e.Message());
        MsgInfo(QStringLiteral("Erro ao criar tabela ") + nome);
    }
    Conexcao->GetTableNames(tabelas, true);
    return ok;
}

// Drops the table and creates it again from the dictionary; its rows are not carried over.
// Failures up to and including the drop are thrown, while one in the final create is shown by
// CriaTabela.
void TTB::ReCriaTabela(TQORConnection* Conexcao, const QString& Nome_tabela)
{
    if (!Conexcao)
        return;
    const QString nome = Nome_tabela.toUpper();
    // The new definition must be creatable (tried on a scratch name) before the table goes.
    const QString rascunho = QStringLiteral("ZRC_") + nome.left(Conexcao->SqlConnection().Dialect().MaxIdentifierLength() - 4);
    // The scratch name is cut to fit the dialect's limit: with 30 characters allowed, "ZRC_" takes
    // 4 and at most 26 of the table's name remain.
    const QString teste = TextoCriacao(Conexcao, nome, QStringLiteral("Create Table ") + rascunho + QStringLiteral(" ("));
    TSqlConnection& sql = Conexcao->SqlConnection();
    QStringList tabelas;
    // The list is fetched anew at each call, because the drops in between change it.
    const auto existe = [&](const QString& tabela) {
        Conexcao->GetTableNames(tabelas, true);
        return tabelas.contains(tabela, Qt::CaseInsensitive);
    };
    // Checked afterwards too: a drop the database refuses at its commit reports nothing.
    const auto apaga = [&](const QString& tabela) {
        // The error is kept as text, so a refused drop and one that left the table standing end in
        // the same exception, with the cause added when there is one.
        QString causa;
        try {
            sql.Execute(QStringLiteral("drop table ") + tabela);
        } catch (const Exception& e) {
            causa = QStringLiteral(": ") + e.Message();
        }
        if (!causa.isEmpty() || existe(tabela))
            throw Exception(QStringLiteral("Erro ao apagar tabela ") + tabela + causa);
    };
    // A scratch table an interrupted run left behind would fail the trial.
    if (existe(rascunho))
        apaga(rascunho);
    // Up to this point the real table is untouched; if the trial fails, it stays as it is with its
    // rows.
    try {
        sql.Execute(teste);
    } catch (const Exception& e) {
        qCWarning(lcEstrutura) << "table" << nome << "kept: its new definition fails:" << e.Message();
        throw Exception(QStringLiteral("Erro ao criar tabela ") + nome + QStringLiteral(": ") + e.Message());
    }
    // The trial table has served its purpose and would otherwise remain in the database.
    apaga(rascunho);
    // Dropped silently, the table would stay as it was while the caller thinks it new.
    apaga(nome);
    CriaTabela(Conexcao, nome, false);
}

// Drops columns the dictionary no longer lists and adds those it has gained. A column present on
// both sides is not altered, even if its type or size differs. The answer is false if any column
// statement reported failure.
bool TTB::AtualizaTabela(TQORConnection* Conexcao, const QString& Tabela)
{
    if (!Conexcao)
        return false;
    const QString t = Tabela.toUpper();
    QStringList atuais;
    Conexcao->GetFieldNames(QString(), QString(), t, QString(), atuais);
    const TSqlResult dic = Consulta(Connection() ? Connection() : Conexcao,
                                    QStringLiteral("select Nome, Tipo, chave_de_pesquisa, Tamanho, valor_padrao, calculo, "
                                                   "sequencia from Satrib where Upper(arquivo) = :arquivo order by sequencia"),
                                    {{QStringLiteral("arquivo"), Variant(t), ftString}});
    // An empty result must stop here: with no dictionary names to compare, the loop below would
    // drop the table's columns one after another.
    if (dic.Rows.empty()) {
        qCWarning(lcEstrutura) << "no dictionary rows for" << t << "- its columns are left as they are";
        return false;
    }
    QStringList nomesDic;
    for (size_t i = 0; i < dic.Rows.size(); ++i)
        nomesDic << Valor(dic, i, "Nome").toUpper();
    bool ok = true;
    const TSqlDialect& dialeto = Conexcao->SqlConnection().Dialect();
    for (const QString& coluna : atuais) {
        // Columns whose name starts with "U_" are kept though the dictionary does not know them.
        if (nomesDic.contains(coluna.toUpper()) || coluna.toUpper().startsWith(QLatin1String("U_")))
            continue;
        // Called for its check alone: an unacceptable name throws before it gets into the
        // statements below.
        NomeDaLinha(coluna, QStringLiteral("colunas de ") + t);
        // The column's default constraint and its index go first, since SQL Server refuses to drop
        // a column that either still depends on.
        if (const QString s = InstrucaoApagaConstraint(Conexcao, t, coluna); !s.isEmpty())
            Conexcao->ExecuteDirect(s);
        if (const QString s = InstrucaoApagaIndiceColuna(Conexcao, t, coluna); !s.isEmpty())
            Conexcao->ExecuteDirect(s);
        qCWarning(lcEstrutura) << "dropping column" << coluna << "of" << t << "(not in the dictionary)";
        // The statement stands before "&& ok" so that it runs even after an earlier failure, while
        // ok stays false once it was.
        ok = Conexcao->ExecuteDirect(dialeto.DropColumn(t, coluna)) && ok;
    }
    for (size_t i = 0; i < dic.Rows.size(); ++i) {
        const QString nome = Valor(dic, i, "Nome");
        // Aggregates and other kinds that are no column get no definition.
        if (atuais.contains(nome, Qt::CaseInsensitive) ||
            Valor(dic, i, "Tipo").compare(QLatin1String("ftAggregate"), Qt::CaseInsensitive) == 0)
            continue;
        // Tells which dictionary row a bad name or size came from.
        const QString linha = LinhaSatrib(t, dic, i, "sequencia");
        ok = Conexcao->ExecuteDirect(QStringLiteral("alter table ") + t + QStringLiteral(" add ") + NomeDaLinha(nome, linha) +
                                     Campo(Conexcao->TipoBanco(), Valor(dic, i, "Tipo"),
                                           Valor(dic, i, "chave_de_pesquisa").toInt(),
                                           TamanhoDaLinha(Valor(dic, i, "Tamanho"), linha),
                                           Valor(dic, i, "valor_padrao").toUpper(), Valor(dic, i, "calculo").toUpper())) &&
             ok;
    }
    return ok;
}

QString TTB::SQLApagaConstraint(const QString& pTabela, const QString& pCampo)
{
    return InstrucaoApagaConstraint(nullptr, pTabela, pCampo);
}

// Returns the statement without running it. Empty text means that there is nothing to drop: no
// connection, a dialect without such a query, or no constraint on the column. A null connection
// stands for the table's own, which is how SQLApagaConstraint calls it.
QString TTB::InstrucaoApagaConstraint(TQORConnection* c, const QString& pTabela, const QString& pCampo)
{
    if (!c)
        c = Connection();
    const QString sql = c ? c->SqlConnection().Dialect().DefaultConstraintQuery() : QString();
    if (sql.isEmpty())
        return {};
    const TSqlResult r = Consulta(c, sql, {{QStringLiteral("tabela"), Variant(pTabela), ftString},
                                           {QStringLiteral("campo"), Variant(pCampo), ftString}});
    // The first row alone is used, so one call deals with one constraint.
    const QString nome = Valor(r, 0, "DEFAULT_CONSTRAINT_NAME");
    if (nome.isEmpty())
        return {};
    return QStringLiteral("ALTER TABLE ") + pTabela + QStringLiteral(" DROP CONSTRAINT ") +
           NomeDaLinha(nome, QStringLiteral("restrição de ") + pTabela + u'.' + pCampo) + u';';
}

QString TTB::SQLApagaIndice(const QString& pTabela, const QString& pCampo)
{
    return InstrucaoApagaIndiceColuna(nullptr, pTabela, pCampo);
}

// Works like InstrucaoApagaConstraint, for the index on a column. It names the first index found,
// so a column in several indexes needs further calls.
QString TTB::InstrucaoApagaIndiceColuna(TQORConnection* c, const QString& pTabela, const QString& pCampo)
{
    if (!c)
        c = Connection();
    const QString sql = c ? c->SqlConnection().Dialect().ColumnIndexQuery() : QString();
    if (sql.isEmpty())
        return {};
    const TSqlResult r = Consulta(c, sql, {{QStringLiteral("NOME_TABELA"), Variant(pTabela), ftString},
                                           {QStringLiteral("NOME_CAMPO"), Variant(pCampo), ftString}});
    const QString indice = Valor(r, 0, "INDICE");
    if (indice.isEmpty())
        return {};
    return QStringLiteral("DROP INDEX ") + NomeDaLinha(indice, QString::fromUtf8("índice de ") + pTabela + u'.' + pCampo) +
           QStringLiteral(" ON ") + pTabela + u';';
}

// Finds any primary key of the table, whatever its constraint is called.
bool TTB::ExisteIndicePrimario(TQORConnection* XConnection, const QString& Tabela)
{
    if (!XConnection)
        return false;
    const TSqlResult r = Consulta(XConnection, XConnection->SqlConnection().Dialect().PrimaryKeyExistsQuery(Tabela.toUpper()));
    return PrimeiroTotal(r) != 0;
}

// True means that nothing is left to do: the key exists, was created, or the dictionary marks no
// key columns. On a bad name, duplicate rows or a database error the answer is false and pMsgErro
// says why; without a connection it is false with an empty message.
bool TTB::CriaIndicePrimario(TQORConnection* Conexcao, const QString& Tabela, QString& pMsgErro)
{
    pMsgErro.clear();
    if (!Conexcao)
        return false;
    const QString t = Tabela.toUpper();
    if (ExisteIndicePrimario(Conexcao, t))
        return true;
    // Key columns are those with chave_de_pesquisa 1, and their sequence fixes the column order
    // within the key.
    const TSqlResult chaves = Consulta(Connection() ? Connection() : Conexcao,
                                       QStringLiteral(" select DISTINCT nome,sequencia from satrib where chave_de_pesquisa = "
                                                      ":chave and Upper(arquivo) = :arquivo order by sequencia"),
                                       {{QStringLiteral("chave"), Variant(1), ftInteger},
                                        {QStringLiteral("arquivo"), Variant(t), ftString}});
    QStringList nomes;
    try {
        for (size_t i = 0; i < chaves.Rows.size(); ++i)
            nomes << NomeDaLinha(Valor(chaves, i, "nome"), LinhaSatrib(t, chaves, i, "sequencia"));
    } catch (const EArgumentException& e) {
        // A bad column name is reported through pMsgErro like the other failures; exceptions of
        // other kinds still reach the caller.
        pMsgErro = e.Message();
        return false;
    }
    if (nomes.isEmpty())
        return true;
    const QString colunas = nomes.join(u',');
    try {
        // Duplicates are looked for beforehand, because the database would refuse the key without
        // telling which rows are in the way.
        const TSqlResult dup = Consulta(Conexcao, QStringLiteral(" select count(*) as total from ") + t + QStringLiteral(" group by ") +
                                                      colunas + QStringLiteral(" having count(*) > 1"));
        if (PrimeiroTotal(dup) != 0) {
            // Fetches the repeated key values for the message. A pair held by two rows appears
            // once, as "ID:5 SEQ:1".
            const TSqlResult lista = Consulta(Conexcao, QStringLiteral(" select ") + colunas + QStringLiteral(" from ") + t +
                                                            QStringLiteral(" group by ") + colunas + QStringLiteral(" having count(*) > 1"));
            QStringList linhas;
            for (const auto& linha : lista.Rows) {
                QStringList partes;
                for (size_t c = 0; c < linha.size() && c < lista.Columns.size(); ++c)
                    partes << lista.Columns[c].Name + u':' + linha[c].AsString();
                linhas << partes.join(u' ');
            }
            pMsgErro = QStringLiteral("Registros encontrados abaixo estão duplicados, impossibilitando a criação da chave primária: ") +
                       linhas.join(CR_LF);
            return false;
        }
        // The name PK_ plus the table is what ApagaInidices later drops, so the two must change
        // together.
        return Conexcao->ExecuteDirect(QStringLiteral("alter table ") + t + QStringLiteral("  add constraint PK_") + t +
                                       QStringLiteral(" primary key(") + colunas + u')');
    } catch (const Exception& e) {
        pMsgErro = e.Message();
        return false;
    }
}

bool TTB::verificaIndice(const QString& Tabela, const QString& nomeIndice)
{
    return IndiceExiste(nullptr, Tabela, nomeIndice);
}

// A null connection stands for the table's own; with neither, the answer is false, the same as for
// a missing index.
bool TTB::IndiceExiste(TQORConnection* c, const QString& Tabela, const QString& Indice)
{
    if (!c)
        c = Connection();
    if (!c)
        return false;
    return PrimeiroTotal(Consulta(c, c->SqlConnection().Dialect().IndexExistsQuery(Tabela, Indice))) != 0;
}

QString TTB::DropIndexInstrucao(const QString& Tabela, const QString& Indice) const
{
    return InstrucaoApagaIndice(nullptr, Tabela, Indice);
}

QString TTB::InstrucaoApagaIndice(TQORConnection* c, const QString& Tabela, const QString& Indice) const
{
    if (!c)
        c = Connection();
    // SQL Server index names belong to a table, so the table is put in front there; the others
    // take the index name alone. An unlisted database kind gives empty text.
    switch (c ? c->TipoBanco() : internal_->XTpBanco()) {
    case tbInterbase:
    case tbMySQL:
    case tbOracle: return QStringLiteral("drop index ") + Indice;
    case tbSQLServer: return QStringLiteral("drop index ") + Tabela + u'.' + Indice;
    default: return {};
    }
}

// Rebuilds the secondary indexes SINDSEC lists for the table. The text returned has one line for
// each unique index that duplicates prevented, and is empty if there was none.
QString TTB::CriaIndiceSecundarios(TQORConnection* Conexcao, const QString& Tabela)
{
    QString resultado;
    if (!Conexcao)
        return resultado;
    const QString t = Tabela.toUpper();
    TQORConnection* dic = Connection() ? Connection() : Conexcao;
    const TSqlResult indices = Consulta(dic, QStringLiteral("select distinct NOME, TIPO from SINDSEC where ARQUIVO = ") + Q(t));
    for (size_t i = 0; i < indices.Rows.size(); ++i) {
        const QString nome = NomeDaLinha(Valor(indices, i, "NOME"), QStringLiteral("SINDSEC ") + t);
        // SEQUENCIA fixes the order of the columns inside the index, which decides the searches it
        // can serve.
        const TSqlResult cols = Consulta(dic, QStringLiteral("select distinct CAMPO, SEQUENCIA from SINDSECA where ARQUIVO = ") + Q(t) +
                                                  QStringLiteral(" and NOME = ") + Q(nome) + QStringLiteral(" order by SEQUENCIA"));
        QStringList campos;
        for (size_t k = 0; k < cols.Rows.size(); ++k)
            campos << NomeDaLinha(Valor(cols, k, "CAMPO"), QStringLiteral("SINDSECA ") + t + u'.' + nome);
        const QString colunas = campos.join(u',');
        // An existing index is dropped before its columns are looked at, so a changed definition
        // takes effect, and an index whose dictionary entry has no columns disappears without a
        // successor.
        if (IndiceExiste(Conexcao, t, nome))
            Conexcao->ExecuteDirect(InstrucaoApagaIndice(Conexcao, t, nome));
        if (t.isEmpty() || colunas.isEmpty())
            continue;
        // TIPO "1" marks a unique index; any other value gives a plain one.
        const bool unico = Valor(indices, i, "TIPO") == QLatin1String("1");
        const QString sql = QStringLiteral("CREATE ") + (unico ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ") +
                            nome + QStringLiteral(" ON ") + t + u'(' + colunas + u')';
        if (unico) {
            const TSqlResult dup = Consulta(Conexcao, QStringLiteral("SELECT COUNT(*) AS TOTAL FROM ") + t + QStringLiteral(" GROUP BY ") +
                                                          colunas + QStringLiteral(" HAVING COUNT(*) > 1"));
            // With two rows sharing a key the total is 2, and the index is reported and skipped.
            // The old one has already been dropped, so the table stays without it until the rows
            // are put right and this runs again.
            if (PrimeiroTotal(dup) != 0) {
                if (!resultado.isEmpty())
                    resultado += CR_LF;
                resultado += QStringLiteral("Erro criando indice secundario UNIQUE ") + nome + QStringLiteral(" do arquivo:") + t;
                continue;
            }
            // Outside the try below: an error while creating a unique index reaches the caller and
            // ends the loop.
            Conexcao->ExecuteDirect(sql);
            continue;
        }
        try {
            Conexcao->ExecuteDirect(sql);
        } catch (const Exception& e) {
            // A plain index that fails does not stop the others. The message is shown except on
            // Oracle, where the failure passes silently.
            if (Conexcao->TipoBanco() != tbOracle)
                MsgInfo(e.Message() + QChar(13) + sql);
        }
    }
    return resultado;
}

// Drops the indexes SINDSEC lists; others in the database are not touched.
void TTB::ApagaInidices(TQORConnection* Conexcao, const QString& Tabela, bool ApagarIndicePrimario)
{
    if (!Conexcao)
        return;
    const QString t = Tabela.toUpper();
    // The primary key is dropped by the name CriaIndicePrimario gives it, without asking whether
    // it exists, so the flag suits tables whose key was made there.
    if (ApagarIndicePrimario)
        Conexcao->ExecuteDirect(QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" DROP CONSTRAINT PK_") + t);
    const TSqlResult indices = Consulta(Connection() ? Connection() : Conexcao,
                                        QStringLiteral("select distinct NOME from SINDSEC where ARQUIVO = ") + Q(t));
    for (size_t i = 0; i < indices.Rows.size(); ++i) {
        const QString nome = NomeDaLinha(Valor(indices, i, "NOME"), QStringLiteral("SINDSEC ") + t);
        // An index listed in the dictionary but absent from the database is skipped, as dropping
        // it would fail.
        if (IndiceExiste(Conexcao, t, nome))
            Conexcao->ExecuteDirect(InstrucaoApagaIndice(Conexcao, t, nome));
    }
}

bool TTB::ExisteTabela(TQORConnection* Conexcao, const QString& Tabela)
{
    if (!Conexcao)
        return false;
    QStringList tabelas;
    Conexcao->GetTableNames(tabelas);
    for (const QString& t : tabelas)
        if (t.toUpper() == Tabela.toUpper())
            return true;
    return false;
}

// Copies the rows of TBanco into this table, posting and applying them one by one, so that a bad
// row is lost alone and the rest go on. Rows that fail are not reported to the caller.
void TTB::AtualizaBanco(TCustomClientDataSet* TBanco)
{
    if (!TBanco)
        return;
    // Switched off so that rows with empty required fields can be posted; it stays off after the
    // copy.
    prop_VerificaSeCamposObrigatorios = false;
    int postados = 0;
    for (TBanco->First(); !TBanco->Eof(); TBanco->Next()) {
        try {
            Append();
            for (int i = 0; i < TBanco->FieldCount(); ++i) {
                const TField* origem = TBanco->Fields(i);
                // Source fields that cannot be modified, such as calculated ones, are not copied.
                if (!origem->CanModify())
                    continue;
                try {
                    // Fields are paired by name, and one without a counterpart here is skipped.
                    if (TField* destino = FindField(origem->FieldName()))
                        destino->SetValue(origem->Value());
                } catch (const Exception&) {
                    // a field that does not take the value is left out
                }
            }
            Post();
            // With no errors tolerated, a result other than 0 means the row was refused.
            // CancelUpdates takes it out of the change log, or it would be sent again with the
            // next row.
            if (ApplyUpdates(0) != 0) {
                CancelUpdates();
                continue;
            }
        } catch (const Exception&) {
            // If Post failed, the record is still being inserted and has to be cancelled before
            // the change log is cleared.
            if (State() == dsInsert)
                Cancel();
            CancelUpdates();
            continue;
        }
        // Counts the rows that went through, not those that failed: copying 25000 good rows
        // reconnects after 10000 and again after 20000.
        if (++postados >= 10000 && Connection()) {
            Connection()->Close();
            Connection()->Open();
            postados = 0;
        }
    }
}

void TTB::CriaBackupTabela()
{
    // Only file-based tables have files to copy; every table here lives in a server.
    qCInfo(lcEstrutura) << "no file copy for" << TabelaSemDB();
}
