// Test databases: embedded Firebird files, an ODBC data source over SQLite, SQL scripts.
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Creates throwaway databases and feeds SQL scripts to them. A Firebird database is made by the
// isql-fb program and then opened through the settings built here; an ODBC source exists only as
// two ini files that environment variables point to. Constructors record a failure in error_
// instead of throwing, so IsValid() has to be asked before connecting. Scripts are cut into
// statements first and then run one at a time, with transaction ends sent to the connection's own
// methods. The environment variables are shared by the whole process.
QString PrepareFirebirdEnvironment()
{
    // Initialised once, even with several threads calling; later changes to FIREBIRD_LOCK do not
    // alter the folder returned.
    static const QString folder = [] {
        if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
            return qEnvironmentVariable("FIREBIRD_LOCK");
        QString lock = QDir::temp().filePath(QStringLiteral("zeq-firebird-%1").arg(getuid()));
        const QByteArray path = QFile::encodeName(lock);
        ::mkdir(path.constData(), 0700);
        // The result of mkdir is not looked at, because failing on a folder that already exists is
        // fine. What counts is what lies there now, and lstat does not follow a symbolic link, so
        // a link is refused as not being a folder.
        struct stat st {};
        // someone else's folder of that name, or not a folder: use a private one instead
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
            QByteArray tmpl = QFile::encodeName(QDir::temp().filePath(QStringLiteral("zeq-firebird-XXXXXX")));
            if (char* made = ::mkdtemp(tmpl.data()))
                lock = QFile::decodeName(made);
        }
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
        return lock;
    }();
    return folder;
}

FirebirdTestDatabase::FirebirdTestDatabase(TFirebirdServerAddress server)
    : server_(std::move(server))
{
    // Has to come before isql-fb starts: the child inherits FIREBIRD_LOCK, so an embedded isql-fb
    // and this process use the same lock folder.
    PrepareFirebirdEnvironment();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return;
    }
    path_ = dir_.filePath(QStringLiteral("test.fdb"));
    QString quoted = path_;
    // Host "localhost", port 3050 and path "/tmp/a/test.fdb" give
    // "localhost/3050:/tmp/a/test.fdb".
    if (!server_.Host.isEmpty())
        quoted = QStringLiteral("%1/%2:%3").arg(server_.Host).arg(server_.Port).arg(quoted);
    // Doubled after the host is added, since the whole string ends up inside one SQL literal;
    // path_ itself stays unquoted for Settings() and the file check.
    quoted.replace(u'\'', QLatin1String("''"));
    QString password = server_.Password;
    password.replace(u'\'', QLatin1String("''"));
    // Given on standard input: a password never shows in the process list.
    const QString script = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA'%2 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n")
                               .arg(quoted, server_.Host.isEmpty() ? QString() : QStringLiteral(" PASSWORD '%1'").arg(password));
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    if (!isql.waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start isql-fb: ") + isql.errorString();
        return;
    }
    isql.write(script.toUtf8());
    // End of input is what makes isql-fb exit after the statement; without it the wait below would
    // run to its limit.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000)) {
        isql.kill();
        isql.waitForFinished(5000);
        error_ = QStringLiteral("isql-fb did not finish");
        return;
    }
    const QString output = QString::fromLocal8Bit(isql.readAllStandardError() + isql.readAllStandardOutput()).trimmed();
    // The exit code alone is not enough, the file must be there too. It is looked for on this
    // machine, so a server given has to share this path with the test.
    if (isql.exitCode() != 0 || !QFileInfo::exists(path_))
        error_ = QStringLiteral("isql-fb could not create %1: %2").arg(path_, output);
}

TSqlConnectionSettings FirebirdTestDatabase::Settings() const
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Firebird;
    s.Database = path_;
    s.User = QStringLiteral("SYSDBA");
    s.Host = server_.Host;
    s.Port = server_.Port;
    // the embedded engine does not check it
    s.Password = server_.Host.isEmpty() ? QStringLiteral("masterkey") : server_.Password;
    s.CharSet = QStringLiteral("UTF8");
    return s;
}

std::unique_ptr<TQtSqlConnection> FirebirdTestDatabase::Connect() const
{
    auto connection = std::make_unique<TQtSqlConnection>(Settings());
    connection->Open();
    return connection;
}

namespace {
// Index past the comment or quoted run starting at i, or i when none starts there.
qsizetype SkipNonCode(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote stands for one quote inside the run: in 'a''b' the pair at 2 and
                // 3 is stepped over and the run ends at 6, not at 3.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed quote or block comment swallows the rest of the text.
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const qsizetype end = s.indexOf(u'\n', i);
        return end < 0 ? n : end + 1;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    return i;
}

// The statement without the comments and blanks in front of it.
QString StripLeading(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        // SkipNonCode would pass over a quoted run as well, but here it belongs to the statement
        // and must be kept.
        if (s[i] == u'\'' || s[i] == u'"')
            break;
        const qsizetype next = SkipNonCode(s, i);
        if (next == i)
            break;
        i = next;
    }
    return s.mid(i).trimmed();
}
} // namespace

// Given "SET TERM ^ ;", the first ";" yields the piece "SET TERM ^", which switches the terminator
// and is not returned. Each ";" in a body that follows is then plain text until "^" ends it, and
// "SET TERM ; ^" switches back.
QStringList SplitSqlScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    qsizetype start = 0;
    qsizetype i = 0;
    const qsizetype n = script.size();
    const auto flush = [&](qsizetype end) {
        const QString statement = StripLeading(script.mid(start, end - start));
        const QRegularExpressionMatch m = setTerm.match(statement);
        if (m.hasMatch())
            terminator = m.captured(1);
        else if (!statement.isEmpty())
            out << statement;
    };
    while (i < n) {
        // Tried before the terminator, so a ";" inside quotes or a comment does not end a
        // statement.
        const qsizetype next = SkipNonCode(script, i);
        if (next != i) {
            i = next;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            flush(i);
            i += terminator.size();
            start = i;
            continue;
        }
        ++i;
    }
    // The last statement may lack a terminator; if only blanks or comments remain, flush drops
    // them.
    flush(n);
    return out;
}

// Stops at the first statement that fails. Those before it stay executed, and nothing is committed
// or rolled back here unless the script says so.
void RunSqlScript(TSqlConnection& connection, const QString& script)
{
    // Anchored at both ends: "COMMIT WORK" matches, while "COMMIT RETAIN" goes to Execute like
    // other SQL.
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : SplitSqlScript(script)) {
        if (commit.match(statement).hasMatch()) {
            connection.Commit();
            continue;
        }
        if (rollback.match(statement).hasMatch()) {
            connection.Rollback();
            continue;
        }
        try {
            connection.Execute(statement);
        } catch (const ESqlError& e) {
            // Kind, native code and SQL state are carried over, so a caller can still tell errors
            // apart by them.
            throw ESqlError(e.Message() + QStringLiteral("\nin statement: ") + statement, e.Kind(), e.NativeCode(), e.SqlState());
        }
    }
}

void RunSqlScriptFile(TSqlConnection& connection, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ESqlError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    RunSqlScript(connection, QString::fromUtf8(file.readAll()));
}

QString OdbcTestDsn::DriverPath()
{
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                                  "/usr/lib/odbc/libsqlite3odbc.so", "/usr/lib64/libsqlite3odbc.so", "/usr/lib/libsqlite3odbc.so"})
        if (QFileInfo::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    return QString();
}

OdbcTestDsn::OdbcTestDsn()
{
    // The driver manager unloads unixODBC's ini library after each connection, and the
    // leak checker then reports its still-referenced globals as lost: keep it resident.
    static void* const keepOdbcInst = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    (void)keepOdbcInst;
    // Saved before any early return, because the destructor restores from these members even when
    // construction failed.
    hadSysIni_ = qEnvironmentVariableIsSet("ODBCSYSINI");
    hadIni_ = qEnvironmentVariableIsSet("ODBCINI");
    oldSysIni_ = qgetenv("ODBCSYSINI");
    oldIni_ = qgetenv("ODBCINI");
    const QString driver = DriverPath();
    if (driver.isEmpty()) {
        error_ = QStringLiteral("the SQLite ODBC driver (libsqliteodbc) is not installed");
        return;
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return;
    }
    // The file is closed when the lambda returns, so both are written out before the variables
    // point at them.
    const auto write = [&](const QString& name, const QString& text) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            error_ = QStringLiteral("cannot write %1").arg(f.fileName());
    };
    write(QStringLiteral("odbcinst.ini"),
          QStringLiteral("[ZEQSQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\n").arg(driver));
    // The Driver value has to equal the section name in odbcinst.ini, through which the library
    // path is found.
    write(QStringLiteral("odbc.ini"),
          QStringLiteral("[%1]\nDriver=ZEQSQLite3\nDatabase=%2\n").arg(Dsn(), DatabasePath()));
    // ODBCSYSINI takes the folder holding odbcinst.ini, ODBCINI the path of the file itself.
    qputenv("ODBCSYSINI", QFile::encodeName(dir_.path()));
    qputenv("ODBCINI", QFile::encodeName(dir_.filePath(QStringLiteral("odbc.ini"))));
}

// A variable that was not set is removed rather than left empty. Objects whose lives overlap must
// go in reverse order of creation, or an older one's values come back too late.
OdbcTestDsn::~OdbcTestDsn()
{
    if (hadSysIni_)
        qputenv("ODBCSYSINI", oldSysIni_);
    else
        qunsetenv("ODBCSYSINI");
    if (hadIni_)
        qputenv("ODBCINI", oldIni_);
    else
        qunsetenv("ODBCINI");
}

// Holds just the source name; the database file is found through odbc.ini, so connect while this
// object lives.
TSqlConnectionSettings OdbcTestDsn::Settings() const
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Odbc;
    s.Dsn = Dsn();
    return s;
}

} // namespace testsupport
