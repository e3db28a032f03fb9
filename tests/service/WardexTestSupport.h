// Helpers the watchdog's tests share: reading its log files and writing small files.
#pragma once
#include "platform/rtl/AnsiCodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace wardextest {

// The texts of a log file's lines, without their time stamps.
inline QStringList LogTexts(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  "));
    QStringList out;
    for (QString line : AnsiToString(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.remove(stamp);
    return out;
}

// Every line of every daily file of folder, oldest file first.
inline QStringList FolderLogTexts(const QString& folder)
{
    QStringList out;
    for (const QString& f :
         QDir(folder).entryList(QStringList{QStringLiteral("ZEQWardexSvc_*.log")}, QDir::Files, QDir::Name))
        out << LogTexts(QDir(folder).filePath(f));
    return out;
}

// Whether the wanted texts appear in this order (each a prefix of a line), others between.
inline bool InOrder(const QStringList& lines, const QStringList& wanted)
{
    qsizetype k = 0;
    for (const QString& line : lines)
        if (k < wanted.size() && line.startsWith(wanted[k]))
            ++k;
    return k == wanted.size();
}

inline bool WriteText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace wardextest
