// Error classification per engine, from native codes, SQLSTATEs and messages.
#include "platform/sql/SqlErrors.h"

#include <gtest/gtest.h>

namespace {

// Checks how ClassifySqlError turns an engine, a native code, an SQLSTATE and a message into
// KeyViolation, ConnectionLost or Other. One table holds the cases and one test walks through it,
// so a new case is just a new row. No connection is involved, which lets failures such as a lost
// network link be covered as plain strings.
struct ErrorCase
{
    TSqlEngine engine;
    const char* native;
    // Empty where a row has no SQLSTATE to offer, as in the Firebird and SQLite rows; the code or
    // the message must then be enough.
    const char* state;
    const char* message;
    TSqlErrorKind kind;
};

TEST(SqlErrors, ClassifiesNativeCodesStatesAndTexts)
{
    using K = TSqlErrorKind;
    using E = TSqlEngine;
    // One code can cover different failures, and then another input decides. Firebird's -902 is a
    // key violation with "duplicate value", a lost connection with network texts, and Other with a
    // file I/O error. SQLSTATE 23000 stands for broken constraints in general, so 2627 and 2601
    // count as key violations but 547 and 515 do not. SQLite's 19 is equally general and needs
    // "UNIQUE" in its text, while 1555 and 2067 are specific. States are matched without regard to
    // case: "08s01" works like "08S01".
    const ErrorCase cases[] = {
        // Firebird: the Qt driver reports SQLCODEs; ISC codes are accepted as well
        {E::Firebird, "-803", "", "violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\"", K::KeyViolation},
        {E::Firebird, "335544665", "", "", K::KeyViolation},
        {E::Firebird, "335544349", "", "", K::KeyViolation},
        {E::Firebird, "-902", "", "attempt to store duplicate value (visible to active transactions) in unique index \"I\"", K::KeyViolation},
        {E::Firebird, "335544721", "", "", K::ConnectionLost},
        {E::Firebird, "335544726", "", "", K::ConnectionLost},
        {E::Firebird, "335544741", "", "", K::ConnectionLost},
        {E::Firebird, "-902", "", "Unable to complete network request to host \"db\". - Failed to establish a connection.", K::ConnectionLost},
        {E::Firebird, "-902", "", "Error reading data from the connection.", K::ConnectionLost},
        {E::Firebird, "-902", "", "connection lost to database", K::ConnectionLost},
        {E::Firebird, "-902", "", "I/O error during \"open\" operation for file \"/x.fdb\"", K::Other},
        {E::Firebird, "-530", "", "violation of FOREIGN KEY constraint \"FK\" on table \"D\"", K::Other},
        {E::Firebird, "-104", "", "Dynamic SQL Error - Token unknown", K::Other},
        // SQL Server and ODBC
        {E::SqlServer, "2627", "23000", "Violation of PRIMARY KEY constraint 'PK_T'.", K::KeyViolation},
        {E::SqlServer, "2601", "23000", "Cannot insert duplicate key row", K::KeyViolation},
        {E::Odbc, "2627", "", "Violation of PRIMARY KEY constraint 'PK_T'.", K::KeyViolation},
        {E::Odbc, "547", "23000", "The INSERT statement conflicted with the FOREIGN KEY constraint", K::Other},
        {E::SqlServer, "515", "23000", "Cannot insert the value NULL", K::Other},
        {E::SqlServer, "20004", "08S01", "Read from the server failed", K::ConnectionLost},
        {E::Odbc, "0", "08s01", "Communication link failure", K::ConnectionLost},
        {E::SqlServer, "0", "08001", "Unable to connect to data source", K::ConnectionLost},
        {E::SqlServer, "0", "08003", "Connection not open", K::ConnectionLost},
        {E::SqlServer, "208", "42S02", "Invalid object name 'X'.", K::Other},
        // SQLite
        {E::Sqlite, "1555", "", "UNIQUE constraint failed: t.id", K::KeyViolation},
        {E::Sqlite, "2067", "", "UNIQUE constraint failed: t.code", K::KeyViolation},
        {E::Sqlite, "19", "", "UNIQUE constraint failed: t.code", K::KeyViolation},
        {E::Sqlite, "1299", "", "NOT NULL constraint failed: t.a", K::Other},
        {E::Sqlite, "787", "", "FOREIGN KEY constraint failed", K::Other},
        {E::Sqlite, "1", "", "no such table: x", K::Other},
    };
    for (const ErrorCase& c : cases) {
        // The code alone would not identify a row, since -902 occurs in several of them; the
        // message makes the trace unique.
        SCOPED_TRACE(std::string(c.native) + " " + c.state + " " + c.message);
        EXPECT_EQ(ClassifySqlError(c.engine, QString::fromLatin1(c.native), QString::fromLatin1(c.state), QString::fromLatin1(c.message)),
                  c.kind);
    }
}

} // namespace
