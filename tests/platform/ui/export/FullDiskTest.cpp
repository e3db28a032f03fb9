// Every writer onto a full disk: the error names the file and the system's reason, the old
// file stays, and nothing is left beside it; a writer killed halfway leaves nothing for good.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/os/AsideFile.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/export/SylkWriter.h"
#include "platform/ui/export/XlsWriter.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;
using namespace testsupport;

namespace {

using TWriter = void (*)(const TGridSnapshot&, const QString&);

// Runs the grid writers, which share one signature, from tables of file name and function. One
// test makes every write run out of space and checks the error, the old file and the folder;
// another kills a writer between rows and checks that the next write clears up after it; the last
// holds a temporary file open while a second writer works on the same path. All of them judge by
// listing the folder, hidden files included.
const std::pair<const char*, TWriter> kWriters[] = {
    {"grade.txt", WriteGridText}, {"grade.html", WriteGridHtml}, {"grade.xml", WriteGridXml},
    {"grade.xlsx", WriteGridXlsx}, {"grade.xls", WriteGridXls},  {"grade.slk", WriteGridSylk}};

// Rows enough that no writer's file fits under the size limit, spreadsheet packing included.
TGridSnapshot Grande()
{
    // 4000 rows of 4 cells make 16,000 texts of up to 13 characters, far above the 16 KiB the full
    // disk test allows. With fewer rows, or with text that compresses well, a packed format could
    // fit and the write would succeed.
    TGridSnapshot s;
    s.Columns.resize(4);
    for (int c = 0; c < 4; ++c)
        s.Columns[size_t(c)].Caption = QStringLiteral("Coluna %1").arg(c);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same rows on every run,
    // so the file sizes do not vary by chance.
    quint32 x = 12345;
    for (int r = 0; r < 4000; ++r) {
        TSnapshotRow row;
        for (int c = 0; c < 4; ++c) {
            x = x * 1103515245u + 12345u; // text that does not pack away
            const QString t = QString::number(x, 36) + QString::number(x / 7, 36);
            row.Cells.push_back(TSnapshotCell{t, t});
        }
        s.AddRow(row);
    }
    return s;
}

QByteArray Ler(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives a marker, not an empty array, so a lost file is told
    // apart from one cut to nothing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<não lido>");
}

TEST(FullDisk, EveryWriterNamesTheFileAndTheReasonAndKeepsTheOldFile)
{
    for (const TFullDisk kind : {TFullDisk::FileSizeLimit, TFullDisk::Tmpfs}) {
        for (const auto& [name, write] : kWriters) {
            SCOPED_TRACE(std::string(FullDiskName(kind)) + ", " + name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString path = dir.filePath(QString::fromUtf8(name));
            const TGridSnapshot s = Grande();
            const TLimitedRun run = RunOnFullDisk(
                kind, dir.path(), 16 * 1024,
                [&] {
                    QFile old(path);
                    if (old.open(QIODevice::WriteOnly))
                        old.write("antigo");
                },
                [&]() -> QByteArray {
                    // This text stays if the writer throws nothing; it holds neither the path nor
                    // the reason, so a write that wrongly succeeds fails the checks below.
                    QString erro = QStringLiteral("<sem erro>");
                    try {
                        write(s, path);
                    } catch (const Exception& e) {
                        erro = e.Message();
                    }
                    QStringList ficou = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
                    // The file named .enche is not one of the writer's, so it does not count as
                    // something left behind.
                    ficou.removeAll(QStringLiteral(".enche"));
                    // The report has one line each for the error, the file's content and the names
                    // left in the folder. It is split at line breaks afterwards, so none of the
                    // three may contain one; the check for exactly 3 parts catches that.
                    return (erro + u'\n' + QString::fromUtf8(Ler(path)) + u'\n' + ficou.join(u',')).toUtf8();
                });
            if (run.Outcome == TLimitedRun::Skipped) {
                std::printf("skipped: a tmpfs cannot be mounted here (needs root and a private mount namespace)\n");
                // Leaves only the loop over the writers, since the same mount would fail for each
                // of them. GTEST_SKIP would mark the whole test as skipped, although the size
                // limit had already been tested.
                break;
            }
            ASSERT_EQ(run.Outcome, TLimitedRun::Done) << run.Output.constData();
            const QStringList partes = QString::fromUtf8(run.Output).split(u'\n');
            ASSERT_EQ(partes.size(), 3) << run.Output.constData();
            EXPECT_TRUE(partes[0].contains(path)) << partes[0].toStdString();
            EXPECT_TRUE(partes[0].contains(FullDiskReason(kind))) << partes[0].toStdString();
            EXPECT_EQ(partes[1], QStringLiteral("antigo"));
            EXPECT_EQ(partes[2], QString::fromUtf8(name)) << "something was left beside the file";
        }
    }
}

// A writer killed in the middle leaves its temporary files; the next write of the same file
// removes them. (The 97-2003 and SYLK writers make their file only once it is whole.)
TEST(FullDisk, WhatAKilledWriterLeftGoesWithTheNextWrite)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Set before PrivateTempFolder is asked and before the fork, so the child inherits the same
    // folder for temporary files.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const std::pair<const char*, TWriter> escrevendo[] = {
        {"grade.txt", WriteGridText}, {"grade.html", WriteGridHtml}, {"grade.xml", WriteGridXml},
        {"grade.xlsx", WriteGridXlsx}};
    for (const auto& [name, write] : escrevendo) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromUtf8(name));
        const QString privada = PrivateTempFolder();
        // The folder may already hold something, so the listing at the end is compared with this
        // one and not with an empty list.
        const QStringList antes = QDir(privada).entryList(QDir::Files | QDir::Hidden);
        // The pipe tells the parent when the child has reached the chosen row. Killing after a
        // fixed delay could strike before any file was open.
        int fim[2];
        ASSERT_EQ(::pipe(fim), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fim[0]);
            TGridSnapshot s = Grande();
            // Stops for good at the 2000th row: the files being written are then open.
            int linhas = 0;
            // The source never ends by itself, so the child cannot finish its file before it is
            // killed. The count goes up before the visit, so the writer has received 1999 rows
            // when the child stops.
            s.SetSource([&](const TSnapshotVisitor& visit) {
                TSnapshotRow r;
                r.Cells.resize(4, TSnapshotCell{QStringLiteral("x"), QStringLiteral("x")});
                for (;;) {
                    if (++linhas == 2000) {
                        (void)!::write(fim[1], "k", 1);
                        ::pause();
                    }
                    visit(r);
                }
            });
            write(s, path);
            ::_exit(0);
        }
        ::close(fim[1]);
        char c = 0;
        // Blocks until the child sends its byte. The parent has closed its own write end, so a
        // child that dies early makes read return 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(fim[0], &c, 1), 1);
        ::close(fim[0]);
        ::kill(pid, SIGKILL);
        // A signalled process can run on for a moment, and its process id stays taken until it is
        // waited for. After this wait the writer is really gone when the next write looks for
        // leftovers.
        int status = 0;
        ::waitpid(pid, &status, 0);
        const QStringList restos = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_FALSE(restos.isEmpty()) << "the killed writer had nothing open";

        write(FixtureSnapshot(), path);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromUtf8(name)});
        EXPECT_EQ(QDir(privada).entryList(QDir::Files | QDir::Hidden), antes) << "a scratch file stayed";
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; isNull keeps the two apart, so the environment is put back as it was.
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
}

// Another writer's temporary file is not taken for a leftover while it writes.
TEST(FullDisk, ALiveWritersFileIsNotRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("grade.txt"));
    // It has to live until the end of the test: its temporary file is the one that must survive
    // the write below, so the folder then holds two files, that one and grade.txt.
    TAsideFile outro(path);
    outro.File().write("metade");
    WriteGridText(FixtureSnapshot(), path);
    EXPECT_TRUE(QFile::exists(outro.TemporaryName()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
