// The system's single-byte code page (Windows-1252).
#pragma once
#include <QByteArray>
#include <QString>

// The "ANSI code page" of the original system: Windows-1252. Lossless for every byte:
// the five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) map to the
// control characters U+0081.. and back. Characters with no byte become '?'.
QByteArray AnsiFromString(const QString& text);
QString AnsiToString(const QByteArray& bytes);
QString AnsiToString(const char* data, qsizetype size);
