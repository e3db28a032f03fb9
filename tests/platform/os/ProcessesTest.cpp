// Running programs, killing by name prefix and the detached runner, with real child processes.
#include "platform/os/OSError.h"
#include "platform/os/Processes.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <vector>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

using testsupport::ProcessEventsFor;
using testsupport::ProcessEventsUntil;

namespace {

// Signal 0 delivers nothing and only asks whether the process exists and may be signalled. A child
// that has exited but was not yet waited for still counts as alive.
bool ProcessAlive(qint64 pid)
{
    return kill(static_cast<pid_t>(pid), 0) == 0;
}

// A file that cannot be opened reads as empty, so loops that poll with this treat "not there yet"
// and "nothing written yet" alike.
QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The file is closed when the function returns, so the text is complete before a script is
// started. No execute bit is set: the runners under test have to hand the file to a shell.
bool WriteScript(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return true;
}

// Copies of /bin/sleep under chosen names, each run for a minute and killed at the end.
class SleepCopies
{
public:
    SleepCopies() { EXPECT_TRUE(dir_.isValid()); }
    ~SleepCopies()
    {
        // Each process is killed and waited for here, before the members are destroyed and the
        // folder with the executables is removed.
        for (auto& p : procs_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // Processes are matched by executable file name, so a copy of a harmless program is the way to
    // get a process with a chosen name. The returned pointer belongs to this object and stays
    // valid while the list grows, because the list holds pointers and not the processes
    // themselves.
    QProcess* Start(const QString& name)
    {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        procs_.push_back(std::make_unique<QProcess>());
        QProcess* p = procs_.back().get();
        // The limit of 60 seconds also ends a copy by itself if the test program dies before the
        // destructor runs.
        p->start(path, {QStringLiteral("60")});
        EXPECT_TRUE(p->waitForStarted(10000)) << name.toStdString();
        // Started means forked; wait for the exec to show the new name.
        EXPECT_TRUE(ProcessEventsUntil([&] { return ProcessExecutableName(p->processId()) == name; }, 10000));
        return p;
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    // Declared before the processes, so it is destroyed after them.
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<QProcess>> procs_;
};

// Gives nine digits, because the lower bound has nine and the upper bound is excluded. The tag
// keeps a kill by prefix from hitting processes of another test run or of the machine itself.
QString UniqueTag()
{
    return QString::number(QRandomGenerator::global()->bounded(100000000u, 999999999u));
}

} // namespace

TEST(KillProcessesByPrefix, KillsMatchingNamesOnly)
{
    SleepCopies copies;
    const QString prefix = QStringLiteral("ZEQTestKill") + UniqueTag();
    QProcess* a = copies.Start(prefix + QStringLiteral("Svc"));
    QProcess* b = copies.Start(prefix.toLower() + QStringLiteral("-other")); // letter case does not matter
    QProcess* inside = copies.Start(QStringLiteral("X") + prefix);            // prefix not at the start
    QProcess* shorter = copies.Start(prefix.left(prefix.size() - 1));        // name shorter than the prefix
    // A deleted executable is still known by its name.
    QFile::remove(copies.Path(prefix + QStringLiteral("Svc")));
    EXPECT_EQ(ProcessExecutableName(a->processId()), prefix + QStringLiteral("Svc"));

    // Counts the exact match and the lower-case one. The name with a leading X and the one a
    // character too short are left out.
    EXPECT_EQ(KillProcessesByPrefix(prefix), 2);
    for (QProcess* p : {a, b}) {
        // Waiting also reaps the child. Without that a killed process would still have an entry in
        // the process table.
        EXPECT_TRUE(p->waitForFinished(10000));
        // QProcess reports an end by signal as a crash, which tells a kill from sleep running out
        // normally.
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    }
    for (QProcess* p : {inside, shorter}) {
        EXPECT_EQ(p->state(), QProcess::Running);
        // The state above is what QProcess believes, while this asks the system.
        EXPECT_TRUE(ProcessAlive(p->processId()));
    }
    EXPECT_EQ(KillProcessesByPrefix(prefix), 0);
}

// This test plays two parts. The normal run starts a copy of the test program with the environment
// variable set, and that copy enters the branch below, kills by prefix and prints the count. Both
// the sleeping victim and the copy itself match the prefix, so a count of 1 together with a normal
// exit shows that the caller was left out.
TEST(KillProcessesByPrefix, NeverTheCurrentProcess)
{
    // Run as a helper: a copy of this test executable whose own name matches the prefix.
    const QString helperPrefix = qEnvironmentVariable("ZEQ_TEST_KILL_SELF_PREFIX");
    // Must come first: without this return the copy would start another copy of itself, and so on.
    if (!helperPrefix.isEmpty()) {
        // The parent looks for this text in the captured output.
        printf("killed=%d\n", KillProcessesByPrefix(helperPrefix));
        return;
    }

    SleepCopies copies;
    const QString prefix = QStringLiteral("ZEQTestSelf") + UniqueTag();
    QProcess* victim = copies.Start(prefix + QStringLiteral("Sleep"));
    const QString helper = copies.Path(prefix + QStringLiteral("Helper"));
    // The running test program has a name that does not match, so the copy is what gives the
    // helper a matching one.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), helper));
    QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    QProcess p;
    // Starts from the full environment, so the copy finds whatever the test program itself needs
    // to run, and adds one variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEQ_TEST_KILL_SELF_PREFIX"), prefix);
    p.setProcessEnvironment(env);
    // The filter must equal this test's suite and name. After a rename the copy would run no test
    // and print no count.
    p.start(helper, {QStringLiteral("--gtest_filter=KillProcessesByPrefix.NeverTheCurrentProcess")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // A helper that killed itself would show up here as a crash exit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("killed=1"))) << out.toStdString();
    EXPECT_TRUE(victim->waitForFinished(10000));
    QFile::remove(helper);
}

TEST(RunProcess, ArgumentsExitCodeAndOutput)
{
    // With -c, the word after the script becomes $0, so "sh" is not printed and three arguments
    // are left. printf repeats its format for each of them, giving "a b|", then the one with both
    // quote marks, then the unexpanded "$(echo no)|". The arguments thus arrive unsplit and no
    // extra shell has touched them.
    const TProcessResult r = RunProcess(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\"; exit 7"),
                                        QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("c'd\"e"),
                                        QStringLiteral("$(echo no)")});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 7);
    // Started and finished in time is not enough for Ok: the exit code 7 makes it false.
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.output.toStdString(), "a b|c'd\"e|$(echo no)|");

    // Text on standard error lands in the same output field and does not count as a failure by
    // itself.
    const TProcessResult err = RunProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo oops >&2")});
    EXPECT_TRUE(err.Ok());
    EXPECT_EQ(err.output.toStdString(), "oops\n");

    // A program that cannot be started gives a result and no exception. The exit code is then -1
    // and the reason is in the error text.
    const TProcessResult missing = RunProcess(QStringLiteral("/no/such/program"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.exitCode, -1);
    EXPECT_FALSE(missing.errorText.isEmpty());
    EXPECT_FALSE(missing.Describe().isEmpty());
}

TEST(RunProcess, TimeoutKillsTheProgram)
{
    QElapsedTimer t;
    t.start();
    // The limit is 300 ms against a sleep of 30 s. The 20 s bound below leaves room for a slow
    // machine but is still short of the full sleep.
    const TProcessResult r = RunProcess(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, 300);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_FALSE(r.Ok());
    EXPECT_LT(t.elapsed(), 20000);
}

TEST(RunDetachedScript, ReturnsAtOnceAndRunsInTheScriptFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Blanks and both quote marks in the folder and file names.
    const QString dir = tmp.filePath(QStringLiteral("it's a \"dir\""));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString script = dir + QStringLiteral("/Kill Service's \"x\".sh");

    // A descriptor of ours that the script must not inherit.
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    // Returns the lowest free descriptor from 50 up. The high number keeps it apart from the low
    // ones a shell opens for itself, so finding it in the script means it was inherited.
    const int inheritable = fcntl(pipeFds[0], F_DUPFD, 50); // without close-on-exec
    ASSERT_GE(inheritable, 50);

    // The script leaves three files: its own process id and folder, whether the descriptor passed
    // in as %1 is open, and a marker after the sleep. They are written by relative name, so they
    // also show which folder it ran in.
    ASSERT_TRUE(WriteScript(script,
                            QStringLiteral("echo \"$$ $(pwd)\" > started\n"
                                           "if [ -e /proc/$$/fd/%1 ]; then echo leaked > fd; else echo closed > fd; fi\n"
                                           "sleep 3\n"
                                           "echo done > marker\n")
                                .arg(inheritable)));
    const qint64 pid = RunDetachedScript(script);
    // The script sleeps 3 s before the marker: returning first means no waiting.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/marker")));
    EXPECT_GT(pid, 0);
    // A session of its own.
    EXPECT_NE(getsid(static_cast<pid_t>(pid)), getsid(0));

    EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(dir + QStringLiteral("/marker")); }, 30000));
    // $$ is the shell's own id, so the returned id must be that of the script itself and not of a
    // process in between. The second word shows that the script's folder is the default working
    // folder.
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/started")), QStringLiteral("%1 %2\n").arg(pid).arg(dir));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/fd")), QStringLiteral("closed\n"));
    // The marker is written just before the script ends, so its end needs a wait of its own. The
    // id has to vanish fully, which also requires that somebody collects the exit status.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !ProcessAlive(pid); }, 30000));
    // Our ends stay open until the script is done, so "closed" cannot come from the test having
    // closed them early.
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(inheritable);
}

TEST(RunDetachedScript, WorkingFolderAndFailures)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString work = tmp.filePath(QStringLiteral("work dir"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString script = tmp.filePath(QStringLiteral("-starts-with-dash.sh"));
    ASSERT_TRUE(WriteScript(script, QStringLiteral("echo ok > marker\n")));
    // A relative path that reads like an option of sh still runs the script.
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    // The script path is relative to the caller's current folder, not to the working folder given
    // beside it, which holds no such file.
    EXPECT_GT(RunDetachedScript(QStringLiteral("-starts-with-dash.sh"), work), 0);
    // The current folder belongs to the whole test program, so it is put back before other steps
    // can depend on it.
    QDir::setCurrent(oldCwd);
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(work + QStringLiteral("/marker")); }, 30000));

    // These failures are thrown by the call itself, so the caller learns of them without watching
    // a process.
    EXPECT_THROW(RunDetachedScript(tmp.filePath(QStringLiteral("missing.sh"))), EOSError);
    EXPECT_THROW(RunDetachedScript(work), EOSError); // a folder is no script
    EXPECT_THROW(RunDetachedScript(script, tmp.filePath(QStringLiteral("no such dir"))), EOSError);
    // The script writes its marker wherever it runs. None in its own folder means that a bad
    // working folder was refused and not replaced by the default.
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("marker"))));
}

TEST(RunScript, GivesTheOutcomeWithoutWaitingAndEndsWithItsOwner)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    const int inheritable = fcntl(pipeFds[0], F_DUPFD, 50); // without close-on-exec
    ASSERT_GE(inheritable, 50);
    const QString script = tmp.filePath(QStringLiteral("it's.sh"));
    // Writes the folder and a failure line to the two output streams, its process id and session
    // id to a file, and ends with code 3. The leak check prints a line only if the descriptor is
    // open, so the exact output comparison below covers it.
    ASSERT_TRUE(WriteScript(script, QStringLiteral("echo \"$(pwd)\"\n"
                                                   "if [ -e /proc/$$/fd/%1 ]; then echo leaked; fi\n"
                                                   "echo \"$$ $(ps -o sid= -p $$)\" > ids\n"
                                                   "echo failed >&2\n"
                                                   "exit 3\n")
                                    .arg(inheritable)));
    {
        QObject owner;
        // Empty until the callback runs, which tells "not told yet" from a result filled with
        // default values.
        std::optional<TProcessResult> result;
        RunScript(script, QString(), &owner, [&](const TProcessResult& r) { result = r; });
        EXPECT_FALSE(result.has_value()) << "told through the loop, never from inside the call";
        // The outcome arrives through the event loop, so events must be processed while waiting.
        ASSERT_TRUE(ProcessEventsUntil([&] { return result.has_value(); }, 30000));
        EXPECT_TRUE(result->started);
        EXPECT_EQ(result->exitCode, 3);
        // With an empty folder argument the script runs in its own folder, hence the path first.
        // The standard error text follows in the same field.
        EXPECT_EQ(result->output, (tmp.path() + QStringLiteral("\nfailed\n")).toUtf8());
        // ps may pad its number with blanks, so empty parts are dropped and the line break is
        // trimmed below. A process that leads its session has a session id equal to its process
        // id.
        const QStringList ids = ReadAll(tmp.filePath(QStringLiteral("ids"))).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(ids.size(), 2);
        EXPECT_EQ(ids[0].trimmed(), ids[1].trimmed()) << "a session of its own";
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(inheritable);

    // Its owner gone, a script still running is ended and nothing is told.
    ASSERT_TRUE(WriteScript(script, QStringLiteral("echo $$ > pid\nexec sleep 60\n")));
    bool told = false;
    auto owner = std::make_unique<QObject>();
    // exec puts sleep in place of the shell under the same id, so the id in the file is that of
    // the process that must end.
    RunScript(script, tmp.path(), owner.get(), [&](const TProcessResult&) { told = true; });
    // The shell creates the file before echo fills it, so the wait is for text and not just for
    // the file.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ReadAll(tmp.filePath(QStringLiteral("pid"))).isEmpty(); }, 30000));
    const qint64 pid = ReadAll(tmp.filePath(QStringLiteral("pid"))).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    owner.reset();
    // No events are processed between the reset and this check, so destroying the owner must end
    // the process and collect it before it returns.
    EXPECT_FALSE(ProcessAlive(pid));
    // Gives a callback that might still be queued the chance to run before it is ruled out.
    ProcessEventsFor(50);
    EXPECT_FALSE(told);

    QObject other;
    // The missing script is reported by the call itself, so the null callback is not needed.
    EXPECT_THROW(RunScript(tmp.filePath(QStringLiteral("missing.sh")), QString(), &other, nullptr), EOSError);
}
