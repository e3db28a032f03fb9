// Native codes, SQLSTATEs and messages of each engine sorted into the kinds callers act on.
#include "platform/sql/SqlErrors.h"

namespace {
// True as soon as one of the parts occurs anywhere in the text, whatever its case; an empty text
// matches none of the parts used here.
bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// Either the code or the message is enough, so a generic code with a telling message is still
// sorted. The key violation is tested first and wins when both kinds would match.
TSqlErrorKind FirebirdKind(const QString& native, const QString& message)
{
    if (native == u"335544665" || native == u"335544349" || native == u"-803"
        || ContainsAny(message, {"violation of PRIMARY or UNIQUE KEY constraint", "attempt to store duplicate value"}))
        return TSqlErrorKind::KeyViolation;
    if (native == u"335544721" || native == u"335544726" || native == u"335544727" || native == u"335544741"
        || native == u"335544856"
        || ContainsAny(message, {"Unable to complete network request", "Error reading data from the connection",
                                 "Error writing data to the connection", "connection lost to database",
                                 "connection shutdown"}))
        return TSqlErrorKind::ConnectionLost;
    return TSqlErrorKind::Other;
}

TSqlErrorKind SqlServerKind(const QString& native, const QString& state)
{
    // The native code alone decides only when the driver gave no state. With 2627 and state 23000
    // or none the result is a key violation; with 2627 and 08S01 the test below makes it a lost
    // connection.
    const bool keyNative = native == u"2627" || native == u"2601";
    if (keyNative && (state.isEmpty() || state == u"23000"))
        return TSqlErrorKind::KeyViolation;
    if (state.compare(QLatin1String("08S01"), Qt::CaseInsensitive) == 0 || state == u"08001" || state == u"08003"
        || state == u"08007")
        return TSqlErrorKind::ConnectionLost;
    return TSqlErrorKind::Other;
}

// Yields a key violation or other, but no lost connection.
TSqlErrorKind SqliteKind(const QString& native, const QString& message)
{
    if (native == u"1555" || native == u"2067")
        return TSqlErrorKind::KeyViolation;
    // plain SQLITE_CONSTRAINT when extended codes are off
    if (native == u"19" && ContainsAny(message, {"UNIQUE constraint failed", "PRIMARY KEY must be unique"}))
        return TSqlErrorKind::KeyViolation;
    return TSqlErrorKind::Other;
}
} // namespace

TSqlErrorKind ClassifySqlError(TSqlEngine engine, const QString& nativeCode, const QString& sqlState, const QString& message)
{
    // Codes are compared as whole strings, so padding has to go first: " 2627 " would match
    // nothing.
    const QString native = nativeCode.trimmed();
    switch (engine) {
    case TSqlEngine::Firebird: return FirebirdKind(native, message);
    case TSqlEngine::SqlServer:
    case TSqlEngine::Odbc: return SqlServerKind(native, sqlState.trimmed());
    case TSqlEngine::Sqlite: return SqliteKind(native, message);
    }
    // Reached only by an engine value outside the cases above.
    return TSqlErrorKind::Other;
}
