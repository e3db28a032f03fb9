// The helper scripts: their lines, running them detached, the kill pattern, failures.
#include "service/BatchFiles.h"
#include "tests/service/WardexTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace wardextest;

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// TMPDIR belongs to the whole process, so these tests cannot share a process with others running
// at the same moment.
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
            // After the kill, the wait of up to 3 s collects the child before its QProcess and the
            // temp folder are destroyed.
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
        // QFile::copy returns false when the target exists, so a folder and name used twice run
        // the copy already there.
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(program, path));
        }
        auto p = std::make_unique<QProcess>();
        p->start(path, args);
        // Returns after the child has become the copied program, so a kill line run next already
        // finds it under its new name.
        EXPECT_TRUE(p->waitForStarted(5000));
        procs_.push_back(std::move(p));
        // The fixture keeps ownership. The pointer stays good when procs_ grows, since the vector
        // moves the unique_ptrs and not the processes.
        return procs_.back().get();
    }

    QTemporaryDir dir_;
    QString tmp_, systemctl_;
    QByteArray savedTmp_;
    std::vector<std::unique_ptr<QProcess>> procs_;
};

TEST_F(BatchFilesTest, TheWatchdogsLinesKeepTheirRolesAsShellCommands)
{
    const QStringList kill = KillServiceLines();
    ASSERT_EQ(kill.size(), 2);
    EXPECT_TRUE(kill[0].startsWith(QStringLiteral("perl -e '"))) << kill[0].toStdString();
    // The prefix reaches the perl program as a separate quoted argument, not as part of its source
    // text.
    EXPECT_TRUE(kill[0].endsWith(QStringLiteral("' 'ZEQConnectServer'"))) << kill[0].toStdString();
    EXPECT_EQ(kill[1], KillLine(QStringLiteral("RouterSvc")));
    EXPECT_TRUE(kill[1].endsWith(QStringLiteral("' 'RouterSvc'")));
    const TSystemdSettings s{QStringLiteral("/units"), QStringLiteral("/usr/bin/systemctl")};
    // The `|| s=$?` keeps a failure without ending the script, so the second start is tried even
    // when the first one fails. If both fail, the later status is the one returned.
    EXPECT_EQ(StartServiceLines(s), (QStringList{QStringLiteral("s=0"),
                                                 QStringLiteral("'/usr/bin/systemctl' start 'ZEQConnectServerSvc' || s=$?"),
                                                 QStringLiteral("'/usr/bin/systemctl' start 'ZEQRouterSvc' || s=$?"),
                                                 QStringLiteral("exit $s")}));
    // A single-quoted word cannot hold an apostrophe, so the quote is closed, an escaped
    // apostrophe added and the quote opened again: it's becomes 'it'\''s'. The line that removes
    // the batch comes last, after the switch has run.
    EXPECT_EQ(ServiceSwitchLines(QStringLiteral("/opt/it's here/ZEQWardexSvc"), QStringLiteral("/install"),
                                 QStringLiteral("/tmp/zeq-0/ConnectServerInstall.bat")),
              (QStringList{QStringLiteral("'/opt/it'\\''s here/ZEQWardexSvc' /install"),
                           QStringLiteral("rm -f '/tmp/zeq-0/ConnectServerInstall.bat'")}));
    // Nothing is expanded between single quotes, so the substitution, the backticks and the double
    // quotes stay plain text. The string is compared here, not run.
    EXPECT_EQ(ShellQuote(QStringLiteral("$(rm -rf /) `x` \"y\"")), QStringLiteral("'$(rm -rf /) `x` \"y\"'"));
}

TEST_F(BatchFilesTest, TheStartBatchRunsDetachedInThePrivateTempFolderAndStartsBothServicesInOrder)
{
    const TSystemdSettings s{QStringLiteral("/units"), systemctl_};
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ASSERT_TRUE(WriteText(exe, "x"));
    // Read permission alone, so that the owner's write bit found after the call can only come from
    // ExecutarBat.
    QFile::setPermissions(exe, QFileDevice::ReadOwner);

    const QString path = ExecutarBat(QStringLiteral("StartService.bat"), StartServiceLines(s), exe);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("StartService.bat"));
    EXPECT_TRUE(path.startsWith(tmp_ + QStringLiteral("/zeq-"))) << path.toStdString();
    EXPECT_EQ(ReadText(path), StartServiceLines(s).join(u'\n') + u'\n');
    EXPECT_TRUE(QFileInfo(exe).permissions() & QFileDevice::WriteOwner) << "the program's attributes were cleared";

    const QString calls = dir_.filePath(QStringLiteral("calls.log"));
    // Waits for two line ends rather than for the file, which exists as soon as the first start
    // has been recorded.
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return ReadText(calls).count(u'\n') == 2; }, 10000));
    EXPECT_EQ(ReadText(calls), QStringLiteral("start ZEQConnectServerSvc\nstart ZEQRouterSvc\n"));

    // Run again: the file is replaced, not appended to.
    ExecutarBat(QStringLiteral("StartService.bat"), {QStringLiteral("true")}, exe);
    // Reading through the path of the first call also shows that the second call wrote to the same
    // place.
    EXPECT_EQ(ReadText(path), QStringLiteral("true\n"));
}

// The stand-ins are copies of /bin/sleep in this test's folder under a prefix no other
// program has, so the line can reach nothing outside the test.
TEST_F(BatchFilesTest, TheKillLineEndsProgramsWhoseFileNameBeginsWithThePrefixInAnyFolderOnly)
{
    // At 16 characters or more the prefix is longer than the 15 that Linux keeps as a process's
    // short name, so a match on that name could not find it.
    const QString prefix = QStringLiteral("ZEQTestVictim%1x%2").arg(::getpid()).arg(QRandomGenerator::global()->generate());
    QProcess* exact = Sleeper(QStringLiteral("a"), prefix + QStringLiteral("Svc"));
    // Lower case must match too, and so must other characters after the prefix.
    QProcess* lower = Sleeper(QStringLiteral("b"), prefix.toLower() + QStringLiteral("2"));
    QProcess* inPrefixedFolder = Sleeper(prefix + QStringLiteral("Dir/bin"), prefix + QStringLiteral("Svc"));
    QProcess* spaced = Sleeper(QStringLiteral("it's a folder"), prefix);
    // The prefix sits in the middle of this file name, so it must survive.
    QProcess* inside = Sleeper(QStringLiteral("c"), QStringLiteral("Not") + prefix);
    // Programs without the prefix inside folders named with it.
    QProcess* folder = Sleeper(prefix, QStringLiteral("sleeper"));
    // Cutting the command line at its first space would leave a path ending in the prefix and kill
    // this one wrongly.
    QProcess* folderSpaced = Sleeper(prefix + QStringLiteral(" dados/bin"), QStringLiteral("sleeper"));
    // A shell waiting on its input, with the prefix in its command line but not as its name.
    QProcess* argument = Sleeper(QStringLiteral("d"), QStringLiteral("waiter"),
                                 {QStringLiteral("-c"), QStringLiteral("read x"), dir_.filePath(prefix)},
                                 QStringLiteral("/bin/sh"));
    // This file is not created here, so ExecutarBat also has to accept a program path with nothing
    // behind it.
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    ExecutarBat(QStringLiteral("KillService.bat"), {KillLine(prefix)}, exe);

    for (QProcess* killed : {exact, lower, inPrefixedFolder, spaced}) {
        EXPECT_TRUE(killed->waitForFinished(10000)) << killed->program().toStdString();
        // QProcess reports CrashExit for a child ended by a signal; a sleeper that had run out its
        // 60 s would show NormalExit.
        EXPECT_EQ(killed->exitStatus(), QProcess::CrashExit) << killed->program().toStdString();
    }
    // The line has run to its end once a second run finds nothing left to do.
    const QString done = dir_.filePath(QStringLiteral("done"));
    ExecutarBat(QStringLiteral("KillService.bat"), {KillLine(prefix), QStringLiteral("touch ") + ShellQuote(done)}, exe);
    // Without this wait the survivors could be checked before the kill line had got to them, and
    // the test would pass for nothing.
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return QFileInfo::exists(done); }, 10000));
    for (QProcess* alive : {inside, folder, folderSpaced, argument})
        EXPECT_EQ(alive->state(), QProcess::Running) << alive->program().toStdString();
}

TEST_F(BatchFilesTest, AStartBatchRunForItsOutcomeGivesTheFailingStartsStatusAndMessage)
{
    // The script is called as "start <unit>", so $2 is the unit. The first service fails with a
    // message on stderr, any other succeeds.
    ASSERT_TRUE(WriteText(systemctl_, "#!/bin/sh\n"
                                      "case \"$2\" in ZEQConnectServerSvc) echo \"Job for $2.service failed.\" >&2; exit 1;; esac\n"
                                      "exit 0\n"));
    const TSystemdSettings s{QStringLiteral("/units"), systemctl_};
    const QString exe = dir_.filePath(QStringLiteral("ZEQWardexSvc"));
    QObject context;
    std::optional<TProcessResult> result;
    ExecutarBat(QStringLiteral("StartService.bat"), StartServiceLines(s), exe, &context,
                [&](const TProcessResult& r) { result = r; });
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->started);
    // Traced: s=0, the first start returns 1 and sets s=1, the second returns 0 and leaves s
    // alone, and `exit $s` gives 1.
    EXPECT_EQ(result->exitCode, 1) << "the second start succeeded, the first one's status stands";
    // The message was written to stderr, so the output handed to the callback includes that
    // stream.
    EXPECT_EQ(result->output, QByteArray("Job for ZEQConnectServerSvc.service failed.\n"));

    ASSERT_TRUE(WriteText(systemctl_, "#!/bin/sh\nexit 0\n"));
    // Without the reset the next wait would end at once on the result of the failed run.
    result.reset();
    ExecutarBat(QStringLiteral("StartService.bat"), StartServiceLines(s), exe, &context,
                [&](const TProcessResult& r) { result = r; });
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(result->Ok());
}

TEST_F(BatchFilesTest, AnUnusableTempFolderFailsLoudly)
{
    ASSERT_TRUE(WriteText(dir_.filePath(QStringLiteral("file")), "x"));
    // TMPDIR now names a plain file, below which no folder can be made. The error must come out of
    // the call itself, as no callback is given; TearDown restores the variable.
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("file")).toUtf8());
    EXPECT_ANY_THROW(ExecutarBat(QStringLiteral("KillService.bat"), {QStringLiteral("true")}, QString()));
}

} // namespace
