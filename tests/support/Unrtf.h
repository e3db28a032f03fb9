// unrtf, a reader of RTF that is not ours, on bytes our code wrote.
#pragma once
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What unrtf makes of rtf in mode ("--text", "--html"), decoded as it writes it (Latin-1);
// a failure to run or a non-zero exit fails the test. It does not know \bin: its text after
// binary data is not to be trusted.
inline QString Unrtf(const QByteArray& rtf, const char* mode = "--text")
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rtf);
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir.path()); // where it writes the pictures it finds
    p.start(QStringLiteral("unrtf"), {QString::fromLatin1(mode), path});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromLatin1(p.readAllStandardOutput());
}
