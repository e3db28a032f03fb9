#pragma once
// Points TMPDIR at a folder of one test's own while it lives, and puts the old value back.
// Code that keeps files under fixed names in the private temporary folder would otherwise
// share them with every test running beside it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

class TScopedTmpDir
{
public:
    explicit TScopedTmpDir(const QString& folder)
        : had_(qEnvironmentVariableIsSet("TMPDIR")), old_(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TScopedTmpDir() { had_ ? qputenv("TMPDIR", old_) : qunsetenv("TMPDIR"); }
    TScopedTmpDir(const TScopedTmpDir&) = delete;
    TScopedTmpDir& operator=(const TScopedTmpDir&) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace testsupport
