// The helper scripts: their lines, running them detached, the kill pattern, failures.
#include "service/BatchFiles.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace wardextest;

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class BatchFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        tmp_ = dir_.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp_);
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.toUtf8());
        // A systemctl that records its arguments, one call a line.
        systemctl_ = dir_.filePath(QStringLiteral("it's systemctl"));
        ASSERT_TRUE(WriteText(systemctl_, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n")
                                              .arg(dir_.filePath(QStringLiteral("calls.log")))
                                              .toUtf8()));
        QFile::setPermissions(systemctl_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        for (auto& p : procs_) {
            p->kill();
            p->waitForFinished(3000);
        }
        qputenv("TMPDIR", savedTmp_);
    }
    // A copy of /bin/sleep called name, in folder (relative to the temp dir), running.
    QProcess* Sleeper(const QString& folder, const QString& name, const QStringList& args = {QStringLiteral("60")},
                      const QString& program = QStringLiteral("/bin/sleep"))
    {
        const QString dirPath = dir_.filePath(folder);
        QDir().mkpath(dirPath);
        const QString path = QDir(dirPath).filePath(name);
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(program, path));
        }
        auto p = std::make_unique<QProcess>();
        p->start(path, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        procs_.push_back(std::move(p));
        return procs_.back().get();
    }

    QTemporaryDir dir_;
    QString tmp_, systemctl_;
    QByteArray savedTmp_;
    std::vector<std::unique_ptr<QProcess>> procs_;
};

TEST_F(BatchFilesTest, TheWatchdogsLinesKeepTheirRolesAsShellCommands)
{
    EXPECT_EQ(KillServiceLines(), (QStringList{QStringLiteral("pkill -KILL -i -f '^([^ ]*/)?ZEQConnectServer'"),
                                               QStringLiteral("pkill -KILL -i -f '^([^ ]*/)?RouterSvc'")}));
    const TSystemdSettings s{QStringLiteral("/units"), QStringLiteral("/usr/bin/systemctl")};
    EXPECT_EQ(StartServiceLines(s), (QStringList{QStringLiteral("'/usr/bin/systemctl' start 'ZEQConnectServerSvc'"),
                                                 QStringLiteral("'/usr/bin/systemctl' start 'ZEQRouterSvc'")}));
    EXPECT_EQ(ServiceSwitchLines(QStringLiteral("/opt/it's here/ZEQWardexSvc"), QStringLiteral("/install"),
                                 QStringLiteral("/tmp/zeq-0/ConnectServerInstall.bat")),
              (QStringList{QStringLiteral("'/opt/it'\\''s here/ZEQWardexSvc' /install"),
                           QStringLiteral("rm -f '/tmp/zeq-0/ConnectServerInstall.bat'")}));
    EXPECT_EQ(ShellQuote(QStringLiteral("$(rm -rf /) `x` \"y\"")), QStringLiteral("'$(rm -rf /) `x` \"y\"'"));
}

TEST_F(BatchFilesTest, TheStartBatchRunsDetachedInThePrivateTempFolderAndStartsBothServicesInOrder)
{
    const TSystemdSettings s{QStringLiteral("/units"), systemctl_};
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe, "x"));
    QFile::setPermissions(exe, QFileDevice::ReadOwner);

    const QString path = ExecutarBat(QStringLiteral("StartService.bat"), StartServiceLines(s), exe);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("StartService.bat"));
    EXPECT_TRUE(path.startsWith(tmp_ + QStringLiteral("/zeq-"))) << path.toStdString();
    EXPECT_EQ(ReadText(path), StartServiceLines(s).join(u'\n') + u'\n');
    EXPECT_TRUE(QFileInfo(exe).permissions() & QFileDevice::WriteOwner) << "the program's attributes were cleared";

    const QString calls = dir_.filePath(QStringLiteral("calls.log"));
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return ReadText(calls).count(u'\n') == 2; }, 10000));
    EXPECT_EQ(ReadText(calls), QStringLiteral("start ZEQConnectServerSvc\nstart ZEQRouterSvc\n"));

    // Run again: the file is replaced, not appended to.
    ExecutarBat(QStringLiteral("StartService.bat"), {QStringLiteral("true")}, exe);
    EXPECT_EQ(ReadText(path), QStringLiteral("true\n"));
}

TEST_F(BatchFilesTest, TheKillLineEndsProgramsWhoseNameBeginsWithThePrefixOnly)
{
    QProcess* exact = Sleeper(QStringLiteral("a"), QStringLiteral("ZEQTestVictimSvc"));
    QProcess* lower = Sleeper(QStringLiteral("b"), QStringLiteral("zeqtestvictim2"));
    QProcess* inside = Sleeper(QStringLiteral("c"), QStringLiteral("NotZEQTestVictim"));
    // A shell waiting on its input, with the prefix in its command line but not as its name.
    QProcess* argument = Sleeper(QStringLiteral("d"), QStringLiteral("waiter"),
                                 {QStringLiteral("-c"), QStringLiteral("read x"), dir_.filePath(QStringLiteral("ZEQTestVictim"))},
                                 QStringLiteral("/bin/sh"));
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ExecutarBat(QStringLiteral("KillService.bat"), {KillLine(QStringLiteral("ZEQTestVictim"))}, exe);

    EXPECT_TRUE(exact->waitForFinished(10000));
    EXPECT_TRUE(lower->waitForFinished(10000));
    EXPECT_EQ(exact->exitStatus(), QProcess::CrashExit);
    testsupport::ProcessEventsFor(300);
    EXPECT_EQ(inside->state(), QProcess::Running);
    EXPECT_EQ(argument->state(), QProcess::Running) << "a program merely given such a name as argument lives";
}

TEST_F(BatchFilesTest, AnUnusableTempFolderFailsLoudly)
{
    ASSERT_TRUE(WriteText(dir_.filePath(QStringLiteral("file")), "x"));
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("file")).toUtf8());
    EXPECT_ANY_THROW(ExecutarBat(QStringLiteral("KillService.bat"), {QStringLiteral("true")}, QString()));
}

} // namespace
