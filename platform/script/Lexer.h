// Tokens of the script language, each with its line and column for error positions.
#pragma once
#include <QString>
#include <vector>

namespace zeq::script {

enum class TTokenKind {
    End, Ident, Int, Real, Str,
    // symbols
    Plus, Minus, Star, Slash, Caret, Eq, Ne, Lt, Le, Gt, Ge, Assign, LParen, RParen, LBrack, RBrack,
    Comma, Semi, Colon, Dot, DotDot, At,
    // keywords
    KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
    KwFinally, KwFor, KwFunction, KwIf, KwImplementation, KwIn, KwInterface, KwIs, KwMod, KwNil, KwNot,
    KwOf, KwOr, KwOut, KwProcedure, KwProgram, KwRaise, KwRepeat, KwSet, KwShl, KwShr, KwThen, KwTo,
    KwTry, KwType, KwUnit, KwUntil, KwUses, KwVar, KwWhile, KwWith, KwXor, KwAs, KwInitialization,
    KwFinalization, KwGoto, KwLabel, KwRecord, KwClass, KwExternal
};

struct TToken
{
    TTokenKind kind = TTokenKind::End;
    QString text;   // identifier as written, string literal value
    qint64 ival = 0;
    double rval = 0;
    int line = 1;
    int col = 1;
};

struct ECompileError
{
    QString message;
    int line = 0;
    int col = 0;
};

// Whole source to tokens; throws ECompileError on a malformed literal or comment.
std::vector<TToken> tokenize(const QString& source);

QString tokenName(TTokenKind t);

} // namespace zeq::script
