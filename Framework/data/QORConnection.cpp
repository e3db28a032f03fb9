// Connecting through an alias, the SQL Server preparation, ExecuteDirect and catalogue queries.
// Passwords never reach a message or a log line.
#include "Framework/data/QORConnection.h"

#include "Framework/data/DriverConexao.h"
#include "Framework/data/TrocasFoneticas.h"
#include "Framework/functions/FuncoesLog.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/Query.h"
#include "platform/sql/SqlDialect.h"

#include <QRegularExpression>


namespace {

// Picks the statements ExecutaDireto writes to the log, by searching the upper-cased text. "delete
// from TSOL_MAX_OS" qualifies; a CREATE TRIGGER or CREATE TABLE that mentions both words does not.
bool AuditaDelete(const QString& sql)
{
    const QString s = sql.toUpper();
    return s.contains(QLatin1String("DELETE")) && s.contains(QLatin1String("TSOL_MAX_OS")) &&
           !s.contains(QLatin1String("CREATE TRIGGER")) && !s.contains(QLatin1String("CREATE TABLE"));
}

// A statement that is only a commit ("commit", "commit work", with or without ";").
bool SomenteCommit(const QString& sql)
{
    // Anchored at both ends, so a longer text that merely begins with "commit" is not taken for a
    // bare commit.
    static const QRegularExpression re(QStringLiteral("^\\s*commit(\\s+work)?\\s*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// Firebird: folder and file joined with one separator.
QString JuntaCaminhoBanco(const QString& pasta, const QString& arquivo)
{
    // With an empty folder the file name must stay bare: a separator in front would turn it into a
    // path from the root.
    if (pasta.isEmpty() || arquivo.isEmpty() || pasta.endsWith(u'/') || pasta.endsWith(u'\\'))
        return pasta + arquivo;
    return pasta + u'/' + arquivo;
}

const QString TextoFalhaConexao = QStringLiteral(
    "Não foi possível abrir o sistema pois ocorreu um problema com a conexão com banco de dados.\r\r"
    "Possíveis falhas: \r - Servidor SQL não iniciado\r - Problema com a rede\r - Bloqueio de Firewall\r\rErro: ");

// The fields of one-text LIKE patterns: "%" any run, "_" one character.
QRegularExpression PadraoLike(const QString& padrao)
{
    // "COD_%" becomes "COD..*", which matches "COD_EMPRESA" and "CODIGO" but not "COD". Other
    // characters are escaped, so the "$" of a name stays literal.
    QString re;
    for (const QChar c : padrao) {
        if (c == u'%')
            re += QStringLiteral(".*");
        else if (c == u'_')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    // The whole name has to match: "COD%" does not find "XCOD".
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption);
}

} // namespace

// Forwards to the connection's driver connection of the moment.
class TQORConnection::TProxy : public TSqlConnection
{
public:
    explicit TProxy(const TQORConnection& dono) : dono_(dono) {}

    TSqlEngine Engine() const override { return Real().Engine(); }
    const TSqlDialect& Dialect() const override { return Real().Dialect(); }
    // Opens nothing: Real() raises ESqlError when the owner is closed, so this just checks. Close
    // is empty for the same reason, as the owner alone decides when the session ends.
    void Open() override { Real(); }
    void Close() override {}
    // Asked of the owner, not through Real(), so that a closed connection answers false instead of
    // raising. InTransaction does the same.
    bool Connected() const override { return dono_.Connected(); }
    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override { return Real().Query(sql, params); }
    void QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink) override
    {
        Real().QueryRows(sql, params, sink);
    }
    std::unique_ptr<TSqlCursor> OpenCursor(const QString& sql, const TSqlParams& params) override
    {
        return Real().OpenCursor(sql, params);
    }
    int Execute(const QString& sql, const TSqlParams& params = {}) override { return Real().Execute(sql, params); }
    void StartTransaction() override { Real().StartTransaction(); }
    void Commit() override { Real().Commit(); }
    void Rollback() override { Real().Rollback(); }
    bool InTransaction() const override { return dono_.InTransaction(); }
    QStringList TableNames() override { return Real().TableNames(); }
    std::vector<TSqlColumn> TableColumns(const QString& table) override { return Real().TableColumns(table); }
    QStringList PrimaryKey(const QString& table) override { return Real().PrimaryKey(table); }

private:
    // Looked up on each call, because a reconnect replaces the driver connection; a stored
    // reference would dangle.
    TSqlConnection& Real() const { return dono_.SqlConnection(); }
    // The proxy belongs to this owner and must not be used after it is destroyed.
    const TQORConnection& dono_;
};

// TProxy just stores the reference, so handing over *this during construction touches no
// unfinished member. CriaConexaoSql is the default factory.
TQORConnection::TQORConnection(TComponent* Owner)
    : TComponent(Owner), fabrica_(CriaConexaoSql), proxy_(std::make_unique<TProxy>(*this))
{
}

TQORConnection::~TQORConnection()
{
    // The rollback or close may raise, and an exception leaving a destructor would end the
    // program.
    try {
        Close();
    } catch (...) {
    }
}

QString TQORConnection::ParamValue(const QString& Key) const
{
    const QString prefixo = Key + u'=';
    for (const QString& p : params_)
        if (p.startsWith(prefixo, Qt::CaseInsensitive))
            return p.mid(prefixo.size());
    return QString();
}

void TQORConnection::SetLocalAlias(const TLocalAlias& Local)
{
    local_ = Local;
    // The cached path came from the previous settings; emptied, it makes GetIniPath locate the
    // file again.
    caminhoIni_.clear();
}

QString TQORConnection::PastaCacheDicionario() const
{
    // An explicitly set cache folder comes first, then the program folder of the local alias
    // settings, then PastaDoPrograma().
    if (!pastaCache_.isEmpty())
        return pastaCache_;
    return local_.PastaPrograma.isEmpty() ? PastaDoPrograma() : local_.PastaPrograma;
}

// --- alias file ---

QString TQORConnection::GetIniPath()
{
    if (caminhoIni_.isEmpty())
        caminhoIni_ = LocalizaArquivoAlias(local_);
    return caminhoIni_;
}

QString TQORConnection::ArquivoOuIni(const QString& Arquivo)
{
    // A blank file name means the located alias file; the alias methods taking a file name share
    // this rule.
    return Arquivo.trimmed().isEmpty() ? GetIniPath() : Arquivo;
}

QString TQORConnection::INILeString(const QString& Sessao, const QString& Indentificacao, const QString& ValorPadrao,
                                    const QString& Arquivo)
{
    return AliasLeString(ArquivoOuIni(Arquivo), Sessao, Indentificacao, ValorPadrao);
}

void TQORConnection::INIGravaString(const QString& Sessao, const QString& Indentificacao, const QString& Valor,
                                    const QString& Arquivo)
{
    AliasGravaString(ArquivoOuIni(Arquivo), Sessao, Indentificacao, Valor);
}

QStringList TQORConnection::ListaAlias(const QString& Arquivo, bool IgonraAliasMENU)
{
    return AliasLista(ArquivoOuIni(Arquivo), IgonraAliasMENU);
}

void TQORConnection::RemoveAlias(const QString& Alias, const QString& Arquivo)
{
    AliasRemove(ArquivoOuIni(Arquivo), Alias);
}

void TQORConnection::AdicionaAlias(const TAlias& Alias, bool ConfiguraMenu, const QString& CaminhoCompleto)
{
    if (Alias.Alias.trimmed().isEmpty()) {
        AliasGrava(QString(), Alias, false); // shows the error, writes nothing
        return;
    }
    AliasGrava(ArquivoOuIni(CaminhoCompleto), Alias, ConfiguraMenu);
}

TAlias TQORConnection::CarregaAlias(const QString& NomeAlias, const QString& CaminhoCompleto)
{
    // In a file given by the caller the settings are read from the section SecaoQOR and NomeAlias
    // is not used; in the located alias file the section is the alias itself. TipoBanco chooses
    // its section the same way.
    const bool arquivoDado = !CaminhoCompleto.trimmed().isEmpty();
    return AliasLe(ArquivoOuIni(CaminhoCompleto), arquivoDado ? SecaoQOR : NomeAlias);
}

bool TQORConnection::RetornaDadosConexao(QString& HostName, QString& Path, QString& DataBase)
{
    // The three values are read with an empty default, and the result is true whatever was found,
    // so callers must look at the texts themselves.
    const QString ini = GetIniPath();
    HostName = AliasLeString(ini, alias_, QStringLiteral("Hostname"), QString());
    Path = AliasLeString(ini, alias_, QStringLiteral("Path"), QString());
    DataBase = AliasLeString(ini, alias_, QStringLiteral("DataBase"), QString());
    return true;
}

bool TQORConnection::RetornaDadosConexao(QString& CaminhoCompleto)
{
    QString host, path, banco;
    RetornaDadosConexao(host, path, banco);
    // Host "srv", path "/dados/" and database "a.fdb" give "srv:/dados/a.fdb". Without a host
    // there is no colon, and no separator is added between path and database.
    CaminhoCompleto = host + (host.isEmpty() ? QString() : QStringLiteral(":")) + path + banco;
    return true;
}

// --- kind of database ---

TTipoBanco TQORConnection::TipoBanco(const QString& Arquivo)
{
    // Arquivo counts only while the cache is empty. Afterwards the kind already found is returned,
    // until SetProp_Alias or DoConnect clears it.
    if (tipoBancoCache_.isEmpty()) {
        if (!Arquivo.trimmed().isEmpty())
            tipoBancoCache_ = AliasLeString(Arquivo, SecaoQOR, QStringLiteral("TipoBanco"), QString());
        else if (!alias_.trimmed().isEmpty())
            tipoBancoCache_ = AliasLeString(GetIniPath(), alias_, QStringLiteral("TipoBanco"), QString());
        else
            // A connection set up in code, without an alias: its driver tells.
            tipoBancoCache_ = ::TipoBancoToStr(TipoBancoDoDriver(driverName_));
    }
    return StrToTipoBanco(tipoBancoCache_);
}

bool TQORConnection::ServidorSQLServer() const
{
    // Answers from the driver connection's dialect, so it is false before the first connect and
    // after Close, unlike TipoBanco, which reads the settings.
    return sql_ && ConexaoEhSQLServer(*sql_);
}

// --- applying an alias ---

void TQORConnection::SetProp_Alias(const QString& Alias)
{
    tipoBancoCache_.clear();
    alias_ = Alias;
    // A blank alias leaves driver name and parameters as they are, which keeps a connection set up
    // in code usable.
    if (alias_.trimmed().isEmpty())
        return;
    AplicaAlias();
}

void TQORConnection::AplicaAlias()
{
    const QString ini = GetIniPath();
    // Raised before the driver and parameters change; alias_, however, already holds the new name.
    if (!AliasExiste(ini, alias_))
        throw EAliasNaoEncontrado(QStringLiteral("Alias \"%1\" não encontrado em %2").arg(alias_, ini));
    const TAlias a = AliasLe(ini, alias_);
    tipoBancoCache_ = ::TipoBancoToStr(a.TipoBanco);
    // The cases below only append, so entries of the previous alias would otherwise stay in front,
    // and the first match wins in a lookup.
    params_.clear();
    switch (a.TipoBanco) {
    case tbInterbase: {
        driverName_ = QStringLiteral("FB");
        // Without a host the database opens in-process (embedded).
        const QString banco = JuntaCaminhoBanco(a.Path, a.DataBase);
        // Host "srv", path "/dados" and file "a.fdb" give "Database=srv:/dados/a.fdb", the form
        // CriaConexaoSql splits again into host and path.
        params_ << QStringLiteral("CharacterSet=UTF8") << QStringLiteral("User_Name=") + a.UserName
                << QStringLiteral("Password=") + a.Password
                << QStringLiteral("Database=") + (a.HostName.isEmpty() ? banco : a.HostName + u':' + banco);
        break;
    }
    case tbSQLServer:
        driverName_ = QStringLiteral("MSSQL");
        params_ << QStringLiteral("User_Name=") + a.UserName << QStringLiteral("Password=") + a.Password
                << QStringLiteral("Database=") + a.DataBase << QStringLiteral("Server=") + a.HostName
                << QStringLiteral("SchemaOverride=sa.dbo") << QStringLiteral("Prepare SQL=False")
                << QStringLiteral("ConnectTimeout=60") << QStringLiteral("Mars_Connection=True")
                << QStringLiteral("HostName=") + a.HostName << QStringLiteral("BlobSize=-1")
                << QStringLiteral("ErrorResourceFile=") << QStringLiteral("LocaleCode=0000")
                << QStringLiteral("IsolationLevel=ReadCommitted");
        break;
    case tbODBC:
        driverName_ = QStringLiteral("ODBC");
        params_ << QStringLiteral("User_Name=") + a.UserName << QStringLiteral("Password=") + a.Password
                << QStringLiteral("Database=") + a.DataBase << QStringLiteral("DataSource=") + a.HostName;
        // From here on an ODBC alias reports itself as SQL Server. DoConnect clears this and sets
        // it again once connected.
        tipoBancoCache_ = QStringLiteral("tbSQLServer");
        break;
    case tbMySQL:
    case tbOracle:
        // No driver for these: nothing of the previous alias may stay, so connecting fails.
        driverName_.clear();
        break;
    }
}

// --- connecting ---

bool TQORConnection::Connected() const
{
    return sql_ && sql_->Connected();
}

void TQORConnection::SetConnected(bool v)
{
    if (!v) {
        Close();
        return;
    }
    // An open connection is left alone, so new alias settings take effect only after
    // SetConnected(false) and a new connect.
    if (Connected())
        return;
    // A failed connect is shown as a message and not raised; the caller has to ask Connected() to
    // know the outcome.
    try {
        DoConnect();
    } catch (const std::exception& e) {
        // The platform's Exception carries its own text; other standard exceptions give theirs
        // through what(), read as UTF-8.
        const QString mensagem = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                    : QString::fromUtf8(e.what());
        // DoConnect stores sql_ before opening and preparing it, so a failure can leave a
        // half-prepared session. An error while dropping it must not hide the first one.
        try {
            Close();
        } catch (...) {
        }
        MsgInfo(TextoFalhaConexao + mensagem);
    }
}

void TQORConnection::Close()
{
    if (sql_) {
        // Moved out first, so that sql_ is already null and the object freed even when the
        // rollback or close raises.
        std::unique_ptr<TSqlConnection> s = std::move(sql_);
        if (s->Connected()) {
            // Work not committed by now is undone: closing never commits.
            if (s->InTransaction())
                s->Rollback();
            s->Close();
        }
    }
}

void TQORConnection::DoConnect()
{
    // Kind and table names may come from another database or an older session, so both are found
    // anew.
    tipoBancoCache_.clear();
    nomesTabelas_.clear();
    nomesTabelasCarregados_ = false;

    if (!fabrica_)
        throw ESqlError(QStringLiteral("Nenhum driver de banco de dados configurado"));
    // Stored in the member before the set-up, because ExecuteDirect, ExisteTabela and the table
    // loading below reach the session through sql_.
    sql_ = fabrica_(driverName_, params_);
    sql_->Open();

    // Session set-up as the dialect says: SQL Server's date format, also behind ODBC.
    for (const QString& s : sql_->Dialect().SessionStatements())
        ExecuteDirect(s);
    // An alias stored as tbODBC still reads as such here, because the cache was cleared above, and
    // so skips this block.
    if (TipoBanco() == tbSQLServer) {
        try {
            // With autoCommit_ off the session statements leave their transaction open; it is
            // ended before the log table is looked for.
            if (InTransaction())
                Commit();
        } catch (...) {
            FechaMensagem();
            throw;
        }
        FechaMensagem();
        if (!ExisteTabela(QStringLiteral("TLOG_SISTEMA")))
            ExecuteDirect(sql_->Dialect().CreateSystemLogTable());
    }
    // Placed after the SQL Server block: set earlier, it would send ODBC connections through that
    // block too.
    if (TipoBanco() == tbODBC)
        tipoBancoCache_ = QStringLiteral("tbSQLServer");
    // Comes last because it needs an open and prepared session.
    if (carregarTabelas_)
        CarregarTabelasSistema();
}

void TQORConnection::DoRestored()
{
    // The session settings went with the lost session.
    for (const QString& s : SqlConnection().Dialect().SessionStatements())
        ExecuteDirect(s);
}

// --- transactions and statements ---

TSqlConnection& TQORConnection::SqlConnection() const
{
    // The gate for statements and transactions: a closed connection raises ESqlError here instead
    // of following a null pointer.
    if (!Connected())
        throw ESqlError(QStringLiteral("Conexão com o banco de dados não está aberta"));
    return *sql_;
}

bool TQORConnection::InTransaction() const
{
    return Connected() && sql_->InTransaction();
}

void TQORConnection::StartTransaction()
{
    // A running transaction is joined, and no nesting is counted: the first Commit or Rollback
    // ends it for all who called this.
    if (!SqlConnection().InTransaction())
        sql_->StartTransaction();
}

void TQORConnection::StartTransactionZEQ()
{
    // Does nothing for the Firebird kind; other kinds get an explicit transaction.
    if (TipoBanco() != tbInterbase)
        StartTransaction();
}

void TQORConnection::Commit()
{
    SqlConnection().Commit();
}

void TQORConnection::Rollback()
{
    SqlConnection().Rollback();
}

Variant TQORConnection::ExecSQLScalar(const QString& Sql, const TSqlParams& Params)
{
    const TSqlResult r = SqlConnection().Query(Sql, Params);
    // No row and a null first column both give Null, so the caller can't tell them apart.
    if (r.Rows.empty() || r.Rows.front().empty())
        return Variant::Null();
    return r.Rows.front().front();
}

// The common path of both ExecuteDirect overloads: it skips a bare commit on Firebird, logs
// audited deletes, makes sure a transaction is running and calls executa. It ends only a
// transaction it started itself; one opened by the caller stays open on success and on failure.
template <class Executa>
bool TQORConnection::ExecutaDireto(const QString& Sql, Executa executa)
{
    bool propria = false;
    try {
        // A bare commit would end, behind the connection's back, the transaction the
        // driver keeps for Firebird; every other statement runs.
        if (SomenteCommit(Sql) && TipoBanco() == tbInterbase)
            return true;
        // Logged before it runs, so a delete that then fails is on record too. The call is inside
        // the try, so an Exception from the log also keeps the statement from running.
        if (AuditaDelete(Sql))
            GravaLogSistema(this, QStringLiteral("Conn (") + Name() + QStringLiteral(")Execute Direct : ") + Sql);
        TSqlConnection& sql = SqlConnection();
        if (!sql.InTransaction()) {
            sql.StartTransaction();
            propria = true;
        }
        executa(sql);
        // With autoCommit_ off, the transaction started here stays open, and ending it is up to
        // the caller.
        if (propria && autoCommit_)
            sql.Commit();
        return true;
    } catch (const Exception&) {
        // Only the transaction started here is undone. Connected() is asked first because the
        // error may have come from a closed connection, where sql_ can be null.
        if (propria && Connected() && sql_->InTransaction()) {
            // A failing rollback is swallowed so that the statement's own error is the one
            // reported.
            try {
                sql_->Rollback();
            } catch (...) {
            }
        }
        // Rethrows the statement's error. With exibeMsgErro_ off the caller gets just false, so
        // the result must be checked.
        if (exibeMsgErro_)
            throw;
        return false;
    }
}

bool TQORConnection::ExecuteDirect(const QString& Sql, const TSqlParams& Params)
{
    return ExecutaDireto(Sql, [&](TSqlConnection& sql) { sql.Execute(Sql, Params); });
}

bool TQORConnection::ExecuteDirect(TSQLQuery& Query)
{
    return ExecutaDireto(Query.SQL(), [&](TSqlConnection&) {
        // A query that already has a connection keeps it; one without is given this one, and stays
        // attached to it afterwards.
        if (!Query.Connection())
            Query.SetConnection(DriverConnection());
        Query.ExecSQL();
    });
}

void TQORConnection::Execute()
{
    MsgInfo(QStringLiteral("nao usar"));
}

// --- catalogue ---

QStringList TQORConnection::ConsultaNomes(const QString& Sql)
{
    QStringList nomes;
    const TSqlResult r = SqlConnection().Query(Sql);
    for (const auto& linha : r.Rows)
        if (!linha.empty())
            nomes << linha.front().AsString().trimmed();
    return nomes;
}

bool TQORConnection::ExisteTabela(const QString& pNomeTabela)
{
    const Variant v = ExecSQLScalar(SqlConnection().Dialect().TableExistsQuery(pNomeTabela));
    // The name returned is compared once more, without regard to case; no row or an empty value
    // means the table is not there.
    return !v.IsNullOrEmpty() && v.AsString().trimmed().compare(pNomeTabela, Qt::CaseInsensitive) == 0;
}

bool TQORConnection::ExisteCampo(const QString& pNomeTabela, const QString& pNomeCampo)
{
    const Variant v = ExecSQLScalar(SqlConnection().Dialect().ColumnExistsQuery(pNomeTabela, pNomeCampo));
    return !v.IsNullOrEmpty() && v.AsString().trimmed().compare(pNomeCampo, Qt::CaseInsensitive) == 0;
}

void TQORConnection::GetTableNames(QStringList& List, bool pForceRefresh)
{
    // Tables created after the first call show up only with pForceRefresh or after a reconnect,
    // which empties the list.
    if (!nomesTabelasCarregados_ || pForceRefresh) {
        nomesTabelas_ = ConsultaNomes(SqlConnection().Dialect().TableNamesQuery());
        nomesTabelasCarregados_ = true;
    }
    List = nomesTabelas_;
}

void TQORConnection::GetFieldNames(const QString& /*pCatalog*/, const QString& /*pSchema*/, const QString& pTabela,
                                   const QString& pPattern, QStringList& pListCampos)
{
    pListCampos.clear();
    const QRegularExpression padrao = PadraoLike(pPattern);
    // The empty pattern is tested apart because, anchored, it would match no name at all, while
    // here it means every field.
    for (const QString& nome : ConsultaNomes(SqlConnection().Dialect().ColumnNamesQuery(pTabela)))
        if (pPattern.isEmpty() || padrao.match(nome).hasMatch())
            pListCampos << nome;
}

namespace {

// One query on a connection of its own with the same driver and parameters.
Variant ConsultaTemporaria(TQORConnection& origem, const QString& sql)
{
    if (!origem.FabricaConexao())
        throw ESqlError(QStringLiteral("Nenhum driver de banco de dados configurado"));
    // A second session keeps the query out of the transaction that may be running on origem. It
    // uses the same driver name and parameters, so it logs in as the same user.
    std::unique_ptr<TSqlConnection> temp = origem.FabricaConexao()(origem.DriverName(), origem.Params());
    temp->Open();
    // Closes the session on every way out, also when the query raises. It is declared after temp
    // and so runs before temp is freed; its own errors are swallowed because a destructor must not
    // raise.
    struct Fecha
    {
        TSqlConnection& c;
        ~Fecha()
        {
            try {
                c.Close();
            } catch (...) {
            }
        }
    } fecha{*temp};
    const TSqlResult r = temp->Query(sql);
    if (r.Rows.empty() || r.Rows.front().empty())
        return Variant::Null();
    // The last column is the answer: recovery_model_desc in the query that also selects the name,
    // the single column in the other.
    return r.Rows.front().back();
}

} // namespace

bool TQORConnection::ModeloDeRecuperacaoSimples(TQORConnection& pConnection, const QString& pNomeBanco)
{
    const Variant v = ConsultaTemporaria(
        pConnection, QStringLiteral("SELECT name, recovery_model_desc FROM sys.databases  WHERE name= ") + TSqlDialect::QuotedString(pNomeBanco));
    // SQL Server names the models SIMPLE, FULL and BULK_LOGGED; of these only SIMPLE contains
    // "SIM".
    return v.AsString().toUpper().contains(QLatin1String("SIM"));
}

bool TQORConnection::is_read_committed_snapshot_on(TQORConnection& pConnection, const QString& pNomeBanco)
{
    const Variant v = ConsultaTemporaria(
        pConnection, QStringLiteral(" SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name= ") + TSqlDialect::QuotedString(pNomeBanco));
    // The flag may arrive as a number or as a word, so it is compared as upper-case text; no row
    // or null counts as off.
    const QString s = v.IsNullOrEmpty() ? QString() : v.AsString().toUpper();
    return s == QLatin1String("1") || s == QLatin1String("SIM") || s == QLatin1String("YES") ||
           s == QLatin1String("TRUE") || s == QLatin1String("VERDADEIRO");
}

void TQORConnection::CriaFuncaoBuscaFonetica()
{
    if (!ServidorSQLServer())
        return;
    // object_id gives null when no scalar function ('FN') has this name. An existing one is kept
    // as it is, so a change to ExpressaoTrocasFoneticas does not reach databases that already have
    // the function.
    if (!ExecSQLScalar(QStringLiteral("select object_id('funFonetica','FN' ) as existe")).IsNullOrEmpty())
        return;
    // The text is trimmed and lower-cased before the replacements apply to it.
    const QString expr = ExpressaoTrocasFoneticas(QStringLiteral("LOWER(LTRIM(RTRIM(@texto)))"));
    // Runs on the driver connection and not through ExecuteDirect, so an error is raised even with
    // exibeMsgErro_ off, and no transaction is started or committed here.
    SqlConnection().Execute(QStringLiteral("CREATE FUNCTION funFonetica (@texto VARCHAR(8000)) RETURNS VARCHAR(8000) AS BEGIN RETURN ") +
                  expr + QStringLiteral(" END"));
}
