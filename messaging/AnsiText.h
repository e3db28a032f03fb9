// Text as it survives the system's ANSI code page, worked on in place: a body's byte count,
// where a chunk of so many bytes ends, and a chunk with the characters the code page lacks
// turned into '?'. One ANSI byte stands for one character (a surrogate pair is one).
#pragma once
#include <QString>
#include <QStringView>

// Bytes of the text in the ANSI code page.
qsizetype AnsiLength(QStringView text);
// Index of the character after `bytes` ANSI bytes from `from` (at most the end).
qsizetype AnsiAdvance(QStringView text, qsizetype from, qsizetype bytes);
// The text with every character the code page cannot hold as '?'; a pair becomes one.
QString AnsiNormalized(QString text);
// Whether every character maps to the byte of its own value, so AnsiNormalized leaves the
// text as it is (false does not say that it changes it).
bool AnsiPlain(QStringView text);
