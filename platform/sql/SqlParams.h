// Finding ":name" parameters in a statement and binding them by position.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <QStringList>
#include <vector>

// A statement with its ":name" parameters turned into "?" placeholders.
struct TParsedSql
{
    QString Sql;       // the text to prepare, one "?" per parameter occurrence
    QStringList Names; // one entry per placeholder, in text order; a name used twice appears twice

    // Each name once, in order of first appearance (names compare case-insensitively).
    QStringList DistinctNames() const;
};

struct TSqlParseOptions
{
    // Drop comments from the output (a space stays in their place). Drivers that scan the
    // text again for placeholders would otherwise find ":x" or "?" inside a comment.
    bool StripComments = false;
};

// Finds ":name" parameters (a letter, digit or "_" first, then letters, digits, "_" or "$"),
// skipping '...' and "..." (doubled quotes inside), [...] identifiers, "--" and "/* */"
// comments, "::" and ":=".
TParsedSql ParseSqlParams(const QString& sql, TSqlParseOptions options = {});

// The parameter of that name (case-insensitive), or nullptr.
const TSqlParam* FindSqlParam(const TSqlParams& params, const QString& name);

// The parameters to bind, one per placeholder of `parsed`; ESqlError when a name has no
// parameter.
std::vector<const TSqlParam*> BindOrder(const TParsedSql& parsed, const TSqlParams& params);
