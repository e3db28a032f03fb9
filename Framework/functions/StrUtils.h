// Trimming, ASCII case and replacement helpers.
#pragma once
#include <QString>

// Runtime-library text helpers the function library builds on.

// Trimming removes only characters up to the blank (codes 0 to 32), never
// non-breaking spaces or other Unicode white space.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

// Case change of the ASCII letters only.
QString UpperCaseAscii(const QString& text);
QString LowerCaseAscii(const QString& text);

// Every occurrence of from replaced by to, left to right, in one pass; an empty
// from changes nothing. ignoreCase compares ASCII and Unicode letters without case.
QString StringReplaceAll(const QString& text, const QString& from, const QString& to, bool ignoreCase = false);

// The platform's own message for an exception caught by a library routine:
// "<class> error raised, with message : <text>".
class Exception;
QString ErrorRaisedText(const Exception& e);
