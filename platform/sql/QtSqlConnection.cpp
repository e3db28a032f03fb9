// Statements, transactions and the catalogue over Qt Sql's drivers.
#include "platform/sql/QtSqlConnection.h"

#include "platform/sql/FirebirdLockTimeout.h"
#include "platform/sql/FirebirdShutdown.h"
#include "platform/sql/NativeHandles.h"
#include "platform/sql/QtSqlTypes.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlErrors.h"
#include "platform/sql/SqlParams.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>

namespace {
std::atomic<quint64> connectionCounter{0};

struct TColumnPlan
{
    TSqlColumn Column;
    TReadAs ReadAs = TReadAs::Any;
};

// The statement's first keyword, lower case, past blanks and comments.
QString FirstWord(const QString& sql)
{
    static const QRegularExpression lead(QStringLiteral("^(?:\\s+|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(\\w+)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return lead.match(sql).captured(1).toLower();
}

bool IsDml(const QString& firstWord)
{
    return firstWord == u"insert" || firstWord == u"update" || firstWord == u"delete" || firstWord == u"merge";
}

// SQLite's wait for a locked database, in milliseconds.
int SqliteBusyTimeout(int seconds)
{
    if (seconds < 0 || seconds > INT32_MAX / 1000)
        return INT32_MAX;
    return seconds * 1000;
}

// What a read that the database broke off says before the database's own text.
const QString kFetchFailed = QStringLiteral("Erro ao ler o resultado da consulta: ");

// A NUL would end the statement early in the client library: the database would run, or
// refuse with a puzzling message, only the text before it.
void RefuseNul(const QString& sql)
{
    if (sql.contains(QChar(u'\0')))
        throw ESqlError(QString::fromUtf8("O comando SQL contém um caractere nulo (código 0) e não foi enviado ao banco de dados"));
}

bool IsValidTableName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)?$"));
    return re.match(name).hasMatch();
}

QString OdbcValue(const QString& value)
{
    // braces keep ";" and "=" inside a value
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') || value.contains(u'=')
        || value.startsWith(u' ') || value.endsWith(u' ')) {
        QString v = value;
        return u'{' + v.replace(u'}', QLatin1String("}}")) + u'}';
    }
    return value;
}

// Qt puts "DSN=" in front of a connection string holding no DRIVER=, SERVER= or file DSN.
QString QtOdbcName(const QString& connection)
{
    if (connection.contains(QLatin1String(".dsn"), Qt::CaseInsensitive) || connection.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
        || connection.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connection;
    if (connection.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        return connection.mid(4);
    return connection;
}
} // namespace

// A prepared INSERT, UPDATE or DELETE kept for the next run of the same text.
struct TQtSqlConnection::TPrepared
{
    QString Sql;
    QString Word; // its first keyword, lower case
    TParsedSql Parsed;
    bool DistinctNames = false; // no placeholder name used twice
    std::unique_ptr<QSqlQuery> Query;
};

// Runs one statement on a fresh query: raw text without parameters (so bodies of triggers
// and procedures keep their ":variables"), prepared with positional binding otherwise.
class TQtSqlConnection::TRunner
{
public:
    static void Run(const TQtSqlConnection& c, QSqlQuery& q, const QString& sql, const TSqlParams& params)
    {
        RefuseNul(sql);
        q.setForwardOnly(true);
        if (params.empty()) {
            if (!q.exec(sql))
                c.Raise(QString(), q.lastError(), c.OdbcState(q));
            return;
        }
        // without comments: Qt scans prepared text again for ":name" and "?"
        const TParsedSql parsed = ParseSqlParams(sql, TSqlParseOptions{true});
        const std::vector<const TSqlParam*> order = BindOrder(parsed, params);
        if (!q.prepare(parsed.Sql))
            c.Raise(QString(), q.lastError(), c.OdbcState(q));
        for (const TSqlParam* p : order)
            q.addBindValue(BindValue(*p));
        if (!q.exec())
            c.Raise(QString(), q.lastError(), c.OdbcState(q));
    }

    // Moves to the next row; false at the end of the answer. Every read of rows comes
    // through here: a driver that stops because the database failed (a division by zero
    // or a conversion in a later row) raises instead of ending the answer short.
    static bool Next(const TQtSqlConnection& c, QSqlQuery& q)
    {
        if (q.next())
            return true;
        const QSqlError error = q.lastError();
        if (error.isValid())
            c.Raise(kFetchFailed, error, c.OdbcState(q));
        return false;
    }
};

TQtSqlConnection::TQtSqlConnection(TSqlConnectionSettings settings) : settings_(std::move(settings)) {}

TQtSqlConnection::~TQtSqlConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

void TQtSqlConnection::SetSettings(TSqlConnectionSettings settings)
{
    if (Connected())
        throw ESqlError(QStringLiteral("Cannot change the settings of an open connection"));
    settings_ = std::move(settings);
}

const TSqlDialect& TQtSqlConnection::Dialect() const
{
    return DialectFor(settings_.Engine);
}

QString TQtSqlConnection::QtDriverName(TSqlEngine engine)
{
    switch (engine) {
    case TSqlEngine::Firebird: return QStringLiteral("QIBASE");
    case TSqlEngine::Sqlite: return QStringLiteral("QSQLITE");
    default: return QStringLiteral("QODBC");
    }
}

QString TQtSqlConnection::BuildOdbcConnectionString(const TSqlConnectionSettings& s)
{
    if (!s.OdbcConnectionString.isEmpty())
        return s.OdbcConnectionString;
    QStringList parts;
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + u'=' + OdbcValue(value);
    };
    if (s.Engine == TSqlEngine::SqlServer) {
        add("DRIVER", s.OdbcDriver);
        add("SERVER", s.Host);
        if (s.Port > 0)
            add("PORT", QString::number(s.Port));
        add("DATABASE", s.Database);
        add("UID", s.User);
        add("PWD", s.Password);
        add("TDS_Version", QStringLiteral("7.4"));
        add("ClientCharset", QStringLiteral("UTF-8"));
    } else {
        add("DSN", s.Dsn);
        add("DATABASE", s.Database);
        add("UID", s.User);
        add("PWD", s.Password);
    }
    return parts.join(u';');
}

void TQtSqlConnection::Open()
{
    if (Connected())
        return;
    const QString driver = QtDriverName(settings_.Engine);
    const QString name = QStringLiteral("zeq_sql_%1").arg(++connectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw ESqlError(QStringLiteral("The SQL driver %1 is not available").arg(driver));
        }
        switch (settings_.Engine) {
        case TSqlEngine::Firebird: {
            QString database = settings_.Database;
            if (!settings_.Host.isEmpty())
                database = settings_.Host + (settings_.Port > 0 ? u'/' + QString::number(settings_.Port) : QString()) + u':' + database;
            db.setDatabaseName(database);
            db.setUserName(settings_.User);
            db.setPassword(settings_.Password);
            if (!settings_.CharSet.isEmpty())
                db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=") + settings_.CharSet);
            break;
        }
        case TSqlEngine::Sqlite:
            db.setDatabaseName(settings_.Database);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeout(settings_.LockTimeout)));
            break;
        case TSqlEngine::SqlServer:
        case TSqlEngine::Odbc:
            db.setDatabaseName(QtOdbcName(BuildOdbcConnectionString(settings_)));
            if (settings_.ConnectTimeout > 0)
                db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(settings_.ConnectTimeout));
            break;
        }
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            Raise(QStringLiteral("Cannot connect to the database: "), error);
        }
        db_ = db;
        if (settings_.Engine == TSqlEngine::Firebird)
            ShutDownFirebirdAtExit();
    }
    name_ = name;
    inTransaction_ = false;
    try {
        ApplyLockTimeout();
    } catch (...) {
        Close();
        throw;
    }
}

void TQtSqlConnection::ApplyLockTimeout()
{
    if (settings_.Engine == TSqlEngine::Firebird) {
        firebirdAttachment_ = FirebirdAttachment(db_);
        if (firebirdAttachment_ == 0)
            throw ESqlError(QStringLiteral("Cannot set the lock timeout: the Firebird attachment is not reachable"));
        SetFirebirdLockTimeout(firebirdAttachment_, settings_.LockTimeout);
    } else if (settings_.Engine == TSqlEngine::SqlServer) {
        Execute(Dialect().LockTimeoutStatement(settings_.LockTimeout));
    }
}

void TQtSqlConnection::Close()
{
    if (name_.isEmpty())
        return;
    ClearPrepared();
    LoseCursors();
    if (inTransaction_ && db_.isOpen())
        db_.rollback();
    inTransaction_ = false;
    if (firebirdAttachment_ != 0) {
        ForgetFirebirdAttachment(firebirdAttachment_);
        firebirdAttachment_ = 0;
    }
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
}

bool TQtSqlConnection::Connected() const
{
    return !name_.isEmpty() && db_.isOpen();
}

void TQtSqlConnection::RequireOpen() const
{
    if (!Connected())
        throw ESqlError(QStringLiteral("The connection is not open"));
}

QString TQtSqlConnection::OdbcState(const QSqlQuery& q) const
{
    if (settings_.Engine == TSqlEngine::Odbc || settings_.Engine == TSqlEngine::SqlServer)
        return OdbcSqlState(q);
    return QString();
}

void TQtSqlConnection::Raise(const QString& context, const QSqlError& error, const QString& sqlState) const
{
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.text().trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Unknown database error");
    const QString native = error.nativeErrorCode();
    throw ESqlError(context + message, ClassifySqlError(settings_.Engine, native, sqlState, message), native, sqlState);
}

TSqlResult TQtSqlConnection::Query(const QString& sql, const TSqlParams& params)
{
    struct TCollect : TSqlRowSink
    {
        TSqlResult Result;
        void Columns(const std::vector<TSqlColumn>& columns) override { Result.Columns = columns; }
        void Row(const std::vector<Variant>& values) override { Result.Rows.push_back(values); }
    } collect;
    QueryRows(sql, params, collect);
    return std::move(collect.Result);
}

// The columns of an answer and how each is read; inferLater when an expression column
// takes its type from its values.
static std::vector<TColumnPlan> PlanColumns(const TSqlConnectionSettings& settings, const QSqlQuery& q,
                                            const QSqlDatabase& db, bool& inferLater)
{
    const QSqlRecord record = q.record();
    const int n = record.count();
    std::vector<TSqliteColumnInfo> sqlite;
    if (settings.Engine == TSqlEngine::Sqlite)
        sqlite = SqliteColumns(q, db);
    std::vector<TColumnPlan> plan(n);
    inferLater = false;
    for (int i = 0; i < n; ++i) {
        const QSqlField f = record.field(i);
        TSqlColumn& c = plan[i].Column;
        c.Name = f.name().trimmed();
        switch (settings.Engine) {
        case TSqlEngine::Firebird:
            MapFirebird(f, settings.CharSet, c);
            c.Required = f.requiredStatus() == QSqlField::Required;
            break;
        case TSqlEngine::Sqlite:
            if (i < static_cast<int>(sqlite.size())) {
                MapSqliteDeclared(sqlite[i].DeclaredType, c);
                c.Required = sqlite[i].NotNull;
            }
            if (c.DataType == ftUnknown)
                inferLater = true; // an expression: typed by its values below
            break;
        default:
            MapOdbc(f, c);
            c.Required = f.requiredStatus() == QSqlField::Required;
            break;
        }
        plan[i].ReadAs = ReadAsFor(c.DataType);
    }
    return plan;
}

void TQtSqlConnection::QueryRows(const QString& sql, const TSqlParams& params, TSqlRowSink& sink)
{
    RequireOpen();
    QSqlQuery q(db_);
    TRunner::Run(*this, q, sql, params);
    const QSqlRecord record = q.record();
    const int n = record.count();
    if (n == 0) {
        q.finish();
        sink.Columns({});
        return;
    }
    bool inferLater = false;
    std::vector<TColumnPlan> plan = PlanColumns(settings_, q, db_, inferLater);
    const auto columns = [&] {
        std::vector<TSqlColumn> out;
        out.reserve(n);
        for (const auto& p : plan)
            out.push_back(p.Column);
        return out;
    };
    std::vector<Variant> row(static_cast<size_t>(n));
    if (!inferLater) {
        sink.Columns(columns());
        while (TRunner::Next(*this, q)) {
            for (int i = 0; i < n; ++i)
                row[static_cast<size_t>(i)] = ReadValue(q.value(i), plan[i].ReadAs, settings_.CharSet);
            sink.Row(row);
        }
        q.finish();
        return;
    }
    // The types of expression columns come from the first value that is not Null.
    std::vector<std::vector<QVariant>> raw;
    while (TRunner::Next(*this, q)) {
        std::vector<QVariant> values(n);
        for (int i = 0; i < n; ++i)
            values[i] = q.value(i);
        raw.push_back(std::move(values));
    }
    q.finish();
    for (int i = 0; i < n; ++i) {
        TSqlColumn& c = plan[i].Column;
        if (c.DataType != ftUnknown)
            continue;
        for (const auto& values : raw)
            if (!values[i].isNull()) {
                c.DataType = TypeFromMeta(values[i].typeId());
                break;
            }
        if (c.DataType == ftUnknown)
            c.DataType = TypeFromMeta(record.field(i).metaType().id());
        if (c.DataType == ftUnknown)
            c.DataType = ftString;
        plan[i].ReadAs = ReadAsFor(c.DataType);
    }
    sink.Columns(columns());
    for (auto& values : raw) {
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = ReadValue(values[i], plan[i].ReadAs, settings_.CharSet);
        values = {};
        sink.Row(row);
    }
}

// The statement stays open between fetches; rows are read as they are asked for. When the
// transaction it runs in ends first, the rest is read beforehand and served from memory.
class TQtSqlConnection::TCursor : public TSqlCursor
{
public:
    TCursor(TQtSqlConnection& owner, std::unique_ptr<QSqlQuery> q, std::vector<TColumnPlan> plan, bool endsWithTransaction)
        : owner_(&owner), q_(std::move(q)), plan_(std::move(plan)), endsWithTransaction_(endsWithTransaction)
    {
        for (const auto& p : plan_)
            columns_.push_back(p.Column);
        row_.resize(plan_.size());
        owner_->cursors_.push_back(this);
    }
    ~TCursor() override { Detach(); }
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;

    const std::vector<TSqlColumn>& Columns() const override { return columns_; }
    int Fetch(int count, TSqlRowSink& sink) override
    {
        int n = 0;
        while (n < count && !rest_.empty()) {
            sink.Row(rest_.front());
            rest_.pop_front();
            ++n;
        }
        while (n < count && q_) {
            if (!ReadRow())
                break;
            ++n;
            sink.Row(row_);
        }
        if (n < count && lost_)
            throw ESqlError(QStringLiteral("A conexão foi fechada antes de a resposta ser lida por inteiro"),
                            TSqlErrorKind::ConnectionLost);
        if (n < count && failed_) {
            const ESqlError error = *failed_;
            failed_.reset();
            throw error;
        }
        return n;
    }
    bool AtEnd() const override { return !q_ && rest_.empty() && !lost_ && !failed_; }

    // Whether the statement would end with the connection's transaction.
    bool EndsWithTransaction() const { return q_ && endsWithTransaction_; }
    // Reads ahead before the transaction ends. A failure belongs to the reader, not to the
    // commit or rollback that caused the read: it waits for the reader's next fetch.
    void ReadRest()
    {
        try {
            while (q_ && ReadRow())
                rest_.push_back(row_);
        } catch (const ESqlError& e) {
            failed_ = e;
        }
    }
    // The connection closes: what was not read can't be any more.
    void Lose()
    {
        if (q_) {
            q_.reset();
            lost_ = true;
        }
        Detach();
    }

private:
    // The next row into row_; false at the end. A statement that fails is never taken for
    // one read out.
    bool ReadRow()
    {
        // held outside while the driver moves: a failed or finished statement is not kept
        std::unique_ptr<QSqlQuery> q = std::move(q_);
        if (!TRunner::Next(*owner_, *q))
            return false;
        q_ = std::move(q);
        for (size_t i = 0; i < plan_.size(); ++i)
            row_[i] = ReadValue(q_->value(static_cast<int>(i)), plan_[i].ReadAs, owner_->settings_.CharSet);
        return true;
    }
    void Detach()
    {
        if (!owner_)
            return;
        auto& list = owner_->cursors_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        owner_ = nullptr;
    }

    TQtSqlConnection* owner_;
    std::unique_ptr<QSqlQuery> q_;
    std::vector<TColumnPlan> plan_;
    std::vector<TSqlColumn> columns_;
    std::vector<Variant> row_;
    std::deque<std::vector<Variant>> rest_;
    bool endsWithTransaction_;
    bool lost_ = false;
    std::optional<ESqlError> failed_; // a read ahead that the database broke off
};

std::unique_ptr<TSqlCursor> TQtSqlConnection::OpenCursor(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    // A driver that runs one statement at a time (SQL Server without multiple active result
    // sets) could run nothing else while an answer is partly read.
    if (settings_.Engine != TSqlEngine::Firebird && settings_.Engine != TSqlEngine::Sqlite
        && OdbcMaxActiveStatements(db_) == 1)
        return TSqlConnection::OpenCursor(sql, params);
    auto q = std::make_unique<QSqlQuery>(db_);
    q->setForwardOnly(true);
    TRunner::Run(*this, *q, sql, params);
    bool inferLater = false;
    std::vector<TColumnPlan> plan = PlanColumns(settings_, *q, db_, inferLater);
    if (plan.empty() || inferLater) {
        // Types read from the values need the whole answer first.
        q->finish();
        return TSqlConnection::OpenCursor(sql, params);
    }
    // Firebird runs a statement begun outside a transaction in one of its own and ends one
    // begun inside with it; SQLite keeps its statements; ODBC drivers say.
    bool endsWithTransaction = true;
    switch (settings_.Engine) {
    case TSqlEngine::Firebird: endsWithTransaction = inTransaction_; break;
    case TSqlEngine::Sqlite: endsWithTransaction = false; break;
    default: endsWithTransaction = !OdbcCursorsSurviveTransactions(db_); break;
    }
    return std::make_unique<TCursor>(*this, std::move(q), std::move(plan), endsWithTransaction);
}

void TQtSqlConnection::LoseCursors()
{
    const std::vector<TCursor*> open = cursors_;
    for (TCursor* c : open)
        c->Lose();
}

void TQtSqlConnection::ReadOutCursorsOfTransaction()
{
    const std::vector<TCursor*> open = cursors_;
    for (TCursor* c : open)
        if (c->EndsWithTransaction())
            c->ReadRest();
}

int TQtSqlConnection::AffectedRows(QSqlQuery& q, const QString& word, qint64 changesBefore) const
{
    if (q.isSelect())
        return -1;
    switch (settings_.Engine) {
    case TSqlEngine::Firebird:
        // the driver complains about DDL instead of answering
        return IsDml(word) ? q.numRowsAffected() : -1;
    case TSqlEngine::Sqlite:
        // SQLite repeats the last DML's count after DDL
        return SqliteTotalChanges(db_) == changesBefore ? 0 : q.numRowsAffected();
    default: return q.numRowsAffected();
    }
}

int TQtSqlConnection::Execute(const QString& sql, const TSqlParams& params)
{
    RequireOpen();
    const qint64 changesBefore = settings_.Engine == TSqlEngine::Sqlite ? SqliteTotalChanges(db_) : -1;
    if (!params.empty()) {
        // the most recently used last: a run of the same write finds it first
        const auto hit = std::find_if(prepared_.rbegin(), prepared_.rend(), [&](const auto& p) { return p->Sql == sql; });
        if (hit != prepared_.rend())
            return RunPrepared(prepared_.begin() + (prepared_.rend() - hit - 1), params, changesBefore);
    }
    const QString word = FirstWord(sql);
    if (IsDml(word) && !params.empty())
        return ExecutePrepared(sql, params, word, changesBefore);
    // prepared statements would keep their tables "in use" for DDL
    if (!IsDml(word) && word != u"select")
        ClearPrepared();
    QSqlQuery q(db_);
    TRunner::Run(*this, q, sql, params);
    const int affected = AffectedRows(q, word, changesBefore);
    q.finish();
    return affected;
}

int TQtSqlConnection::ExecutePrepared(const QString& sql, const TSqlParams& params, const QString& word, qint64 changesBefore)
{
    RefuseNul(sql);
    auto p = std::make_unique<TPrepared>();
    p->Sql = sql;
    p->Word = word;
    p->Parsed = ParseSqlParams(sql, TSqlParseOptions{true});
    const QStringList& names = p->Parsed.Names;
    p->DistinctNames = names.size() == p->Parsed.DistinctNames().size();
    p->Query = std::make_unique<QSqlQuery>(db_);
    p->Query->setForwardOnly(true);
    BindOrder(p->Parsed, params); // a missing parameter fails before the server is asked
    if (!p->Query->prepare(p->Parsed.Sql))
        Raise(QString(), p->Query->lastError(), OdbcState(*p->Query));
    if (prepared_.size() >= kMaxPrepared)
        prepared_.erase(prepared_.begin());
    prepared_.push_back(std::move(p));
    return RunPrepared(prepared_.end() - 1, params, changesBefore);
}

int TQtSqlConnection::RunPrepared(std::vector<std::unique_ptr<TPrepared>>::iterator it, const TSqlParams& params,
                                  qint64 changesBefore)
{
    if (it != prepared_.end() - 1) {
        std::rotate(it, it + 1, prepared_.end()); // most recently used last
        it = prepared_.end() - 1;
    }
    TPrepared& p = **it;
    QSqlQuery& q = *p.Query;
    const QStringList& names = p.Parsed.Names;
    // Parameters given in placeholder order under distinct names bind as they stand.
    bool inOrder = p.DistinctNames && params.size() == static_cast<size_t>(names.size());
    for (qsizetype i = 0; inOrder && i < names.size(); ++i) {
        const QString& given = params[static_cast<size_t>(i)].Name;
        inOrder = given == names[i] || given.compare(names[i], Qt::CaseInsensitive) == 0;
    }
    if (inOrder) {
        for (size_t i = 0; i < params.size(); ++i)
            q.bindValue(static_cast<int>(i), BindValue(params[i]));
    } else {
        const std::vector<const TSqlParam*> order = BindOrder(p.Parsed, params);
        for (size_t i = 0; i < order.size(); ++i)
            q.bindValue(static_cast<int>(i), BindValue(*order[i]));
    }
    if (!q.exec()) {
        const QSqlError error = q.lastError();
        const QString state = OdbcState(q);
        prepared_.erase(it); // a failed statement is not trusted again
        Raise(QString(), error, state);
    }
    const int affected = AffectedRows(q, p.Word, changesBefore);
    q.finish();
    return affected;
}

void TQtSqlConnection::ClearPrepared()
{
    prepared_.clear();
}

void TQtSqlConnection::Savepoint(const QString& name)
{
    RunSavepoint(name, Dialect().SavepointStatement(name));
}

void TQtSqlConnection::RollbackToSavepoint(const QString& name)
{
    RunSavepoint(name, Dialect().RollbackToSavepointStatement(name));
}

void TQtSqlConnection::ReleaseSavepoint(const QString& name)
{
    RunSavepoint(name, Dialect().ReleaseSavepointStatement(name));
}

void TQtSqlConnection::RunSavepoint(const QString& name, const QString& sql)
{
    // unlike Execute, keeps the prepared statements: they stay in the same transaction
    RequireOpen();
    CheckSavepoint(name);
    if (sql.isEmpty())
        return;
    QSqlQuery q(db_);
    TRunner::Run(*this, q, sql, {});
    q.finish();
}

void TQtSqlConnection::StartTransaction()
{
    RequireOpen();
    if (inTransaction_)
        throw ESqlError(QStringLiteral("A transaction is already active"));
    ClearPrepared(); // a statement prepared outside runs in the transaction it started with
    if (!db_.transaction())
        Raise(QStringLiteral("Cannot start a transaction: "), db_.lastError());
    inTransaction_ = true;
}

void TQtSqlConnection::Commit()
{
    if (!inTransaction_)
        return;
    RequireOpen();
    ReadOutCursorsOfTransaction();
    inTransaction_ = false;
    ClearPrepared();
    if (!db_.commit()) {
        const QSqlError error = db_.lastError();
        db_.rollback(); // leaves the connection out of the failed transaction
        Raise(QString(), error);
    }
}

void TQtSqlConnection::Rollback()
{
    if (!inTransaction_)
        return;
    RequireOpen();
    ReadOutCursorsOfTransaction();
    inTransaction_ = false;
    ClearPrepared();
    if (!db_.rollback())
        Raise(QString(), db_.lastError());
}

QStringList TQtSqlConnection::TableNames()
{
    RequireOpen();
    QStringList names;
    for (const QString& t : db_.tables(QSql::Tables)) {
        const QString name = t.trimmed();
        if (settings_.Engine == TSqlEngine::Sqlite && name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

std::vector<TSqlColumn> TQtSqlConnection::TableColumns(const QString& table)
{
    RequireOpen();
    if (!IsValidTableName(table))
        throw ESqlError(QStringLiteral("Invalid table name '%1'").arg(table));
    return Query(QStringLiteral("select * from ") + table + QStringLiteral(" where 1 = 0")).Columns;
}

QStringList TQtSqlConnection::PrimaryKey(const QString& table)
{
    RequireOpen();
    QStringList keys;
    if (settings_.Engine == TSqlEngine::Firebird || settings_.Engine == TSqlEngine::Sqlite) {
        // key order, which the drivers' own answer does not keep
        for (const auto& row : Query(Dialect().PrimaryKeyColumnsQuery(table)).Rows)
            keys << row.at(0).AsString().trimmed();
        return keys;
    }
    const QSqlIndex index = db_.primaryIndex(table);
    for (int i = 0; i < index.count(); ++i)
        keys << index.fieldName(i).trimmed();
    return keys;
}
