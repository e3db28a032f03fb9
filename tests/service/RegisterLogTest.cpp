// The daily log: line format and encoding, files kept, concurrent writers, write failures.
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "service/uRegisterLog.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs the process-wide TRegisterLog against a temp folder and inspects the bytes and the files it
// leaves. Two kinds of time meet here: the replaceable clock decides each line's stamp and the
// day's file name, while the files' real modification times decide their age. SetProperties has to
// come before Log for anything to be written, and myFree drops the instance with its settings.
// ReadBytes returns the raw bytes, so encoding and line ends can be compared exactly.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Touch(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\r\n");
    // Flushed before the time is set; data still in the buffer would be written on close and move
    // the modification time to now.
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

class RegisterLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath(QStringLiteral("Log"));
        SetDay(2024, 3, 5, 14, 7, 9);
        // The last argument is how many older files stay beside a new day's file. The folder does
        // not exist yet; the first line written creates it.
        TRegisterLog::i().SetProperties(nullptr, folder_, QStringLiteral("ZEQWardexSvc"), 30);
    }
    void TearDown() override
    {
        // The instance outlives a test, so without this the next one would start with this folder
        // and prefix. The null clock brings back the real time.
        TRegisterLog::myFree();
        SetClock(nullptr);
    }
    void SetDay(int y, int m, int d, int h = 10, int n = 0, int s = 0)
    {
        const TDateTime t = EncodeDateTime(y, m, d, h, n, s, 0);
        // The time is captured by value, so the clock stands still until the next SetDay.
        SetClock([t] { return t; });
    }
    QStringList LogFiles() const
    {
        return QDir(folder_).entryList(QStringList{QStringLiteral("ZEQWardexSvc*.log")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(RegisterLogTest, WritesDatedLinesInWindows1252WithCrLfIntoTheDaysFile)
{
    TRegisterLog::i().Log(QStringLiteral("Iniciando serviço..."));
    SetDay(2024, 3, 5, 23, 59, 58);
    // The colour leaves no trace in the file; the expected bytes hold just the stamp and the text.
    TRegisterLog::i().Log(QStringLiteral("Parando serviço..."), clRed);

    const QString file = QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log"));
    ASSERT_TRUE(QFileInfo::exists(file)) << "the folder was created with the day's file";
    EXPECT_EQ(ReadBytes(file), AnsiFromString(QStringLiteral("05/03 14:07:09  Iniciando serviço...\r\n"
                                                             "05/03 23:59:58  Parando serviço...\r\n")));
    // UTF-8 would store the letter as 0xC3 0xA7 and the count would be 0.
    EXPECT_EQ(ReadBytes(file).count('\xE7'), 2) << "ç is one byte, 0xE7";

    // Two seconds and a midnight later: the file is chosen for each line from the clock, without a
    // new SetProperties.
    SetDay(2024, 3, 6, 0, 0, 1);
    TRegisterLog::i().Log(QStringLiteral("Ping Failed..."));
    EXPECT_EQ(LogFiles(), (QStringList{QStringLiteral("ZEQWardexSvc_20240305.log"), QStringLiteral("ZEQWardexSvc_20240306.log")}));
}

// 31 matching files, two of them not daily files; their ages disagree with their names so
// only the last-write order can pick the right ones.
TEST_F(RegisterLogTest, ANewDaysFileLeavesTheNewestThirtyMatchingFilesBesideIt)
{
    ASSERT_TRUE(QDir().mkpath(folder_));
    // Far enough back that all 31 files, one hour apart, are older than the file the test is about
    // to create.
    const QDateTime base = QDateTime::currentDateTime().addDays(-100);
    QStringList expectedKept;
    for (int k = 0; k < 31; ++k) {
        // Names run against the times: k = 0 is the oldest file but is called 20231031, k = 30 the
        // newest but 20231001. Pruning by name would delete the wrong one.
        const QString name = k == 7    ? QStringLiteral("ZEQWardexSvc.log")
                             : k == 20 ? QStringLiteral("ZEQWardexSvcCopia.log")
                                       : QStringLiteral("ZEQWardexSvc_2023%1.log").arg(1000 + 31 - k);
        Touch(QDir(folder_).filePath(name), base.addSecs(3600 * k));
        if (k > 0)
            expectedKept << name;
    }
    // Older than every matching file, so these two would be the first to go if the prefix or the
    // extension were ignored.
    Touch(QDir(folder_).filePath(QStringLiteral("Outro_20230101.log")), base.addDays(-10));
    Touch(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_20230101.txt")), base.addDays(-10));

    TRegisterLog::i().Log(QStringLiteral("Conectado!"));

    QStringList files = LogFiles();
    // Thirty of the 31 old files plus the new day's file.
    EXPECT_EQ(files.size(), 31);
    EXPECT_TRUE(files.contains(QStringLiteral("ZEQWardexSvc_20240305.log")));
    EXPECT_FALSE(files.contains(QStringLiteral("ZEQWardexSvc_20231031.log"))) << "the oldest by time went";
    files.removeAll(QStringLiteral("ZEQWardexSvc_20240305.log"));
    // Puts the names in the order in which LogFiles returns them, since the loop built the list by
    // time.
    expectedKept.sort();
    EXPECT_EQ(files, expectedKept);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("Outro_20230101.log"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_20230101.txt"))));

    // Appending to the existing day's file deletes nothing.
    Touch(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_extra.log")), base);
    TRegisterLog::i().Log(QStringLiteral("Solicitando Ping..."));
    // The extra file is now the oldest match, and 32 is over the limit, yet an append does not
    // prune.
    EXPECT_EQ(LogFiles().size(), 32);
}

TEST_F(RegisterLogTest, LinesOfConcurrentWritersNeverInterleave)
{
    SetClock(nullptr);
    constexpr int kLines = 400;
    // A long run of one letter makes a foreign fragment inside a line easy to detect.
    const QString payload(300, u'é');
    auto writer = [&](int id) {
        for (int k = 0; k < kLines; ++k)
            TRegisterLog::i().Log(QStringLiteral("T%1 %2 ").arg(id).arg(k) + payload);
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();

    const QStringList files = LogFiles();
    ASSERT_FALSE(files.isEmpty());
    QByteArray all;
    for (const QString& f : files) // a midnight during the run splits the lines over two days
        all += ReadBytes(QDir(folder_).filePath(f));
    const QStringList lines = AnsiToString(all).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 * kLines);
    // Anchored at both ends with exactly 300 letters, so a cut or mixed line cannot match.
    const QRegularExpression shape(QStringLiteral("^\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  T([12]) (\\d+) (é{300})$"));
    QSet<QString> seen;
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.left(80).toStdString();
        seen.insert(m.captured(1) + u':' + m.captured(2));
    }
    // Distinct writer and number pairs: the line count alone would miss one line lost and another
    // written twice.
    EXPECT_EQ(seen.size(), 2 * kLines);
}

TEST_F(RegisterLogTest, WithoutAFolderNothingIsWritten)
{
    // An empty folder switches logging off, so Log returns without an error and creates nothing.
    TRegisterLog::i().SetProperties(nullptr, QString(), QStringLiteral("ZEQWardexSvc"), 30);
    EXPECT_NO_THROW(TRegisterLog::i().Log(QStringLiteral("Conectando...")));
    EXPECT_FALSE(QFileInfo::exists(folder_));

    // A fresh instance after myFree has no folder either.
    TRegisterLog::i().SetProperties(nullptr, folder_, QStringLiteral("ZEQWardexSvc"), 30);
    TRegisterLog::myFree();
    TRegisterLog::i().Log(QStringLiteral("Conectando..."));
    EXPECT_FALSE(QFileInfo::exists(folder_));
}

TEST_F(RegisterLogTest, WriteFailuresReachTheCaller)
{
    // The day's file name taken by a folder.
    ASSERT_TRUE(QDir().mkpath(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_20240305.log"))));
    // A folder cannot be opened for writing, and the caller gets an exception instead of a
    // silently lost line.
    EXPECT_THROW(TRegisterLog::i().Log(QStringLiteral("x")), EInOutError);

    // A log folder that cannot be created (its parent is a file).
    const QString file = dir_.filePath(QStringLiteral("plain"));
    Touch(file, QDateTime::currentDateTime());
    TRegisterLog::i().SetProperties(nullptr, file + QStringLiteral("/Log"), QStringLiteral("ZEQWardexSvc"), 30);
    EXPECT_THROW(TRegisterLog::i().Log(QStringLiteral("x")), EInOutError);
    // The failure is not sticky.
    TRegisterLog::i().SetProperties(nullptr, folder_, QStringLiteral("Outro"), 30);
    EXPECT_NO_THROW(TRegisterLog::i().Log(QStringLiteral("x")));
}

TEST_F(RegisterLogTest, LoadDirectorySortedListsMatchingFilesOldestFirst)
{
    ASSERT_TRUE(QDir().mkpath(folder_));
    const QDateTime t = QDateTime::currentDateTime().addDays(-3);
    // By time the order is c, b, a, the reverse of the order by name. The upper-case extension
    // must match the pattern as well.
    Touch(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_b.log")), t.addSecs(10));
    Touch(QDir(folder_).filePath(QStringLiteral("zeqwardexsvc_c.LOG")), t);
    Touch(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_a.log")), t.addSecs(20));
    Touch(QDir(folder_).filePath(QStringLiteral("Outro.log")), t.addSecs(-5));
    // A folder whose name fits the pattern must not be listed as a log file.
    ASSERT_TRUE(QDir().mkpath(QDir(folder_).filePath(QStringLiteral("ZEQWardexSvc_pasta.log"))));

    const auto list = TRegisterLog::LoadDirectorySorted(folder_, QStringLiteral("ZEQWardexSvc*.log"));
    QStringList names;
    for (const TArquivoLog& e : list) {
        names << QFileInfo(e.Nome).fileName();
        EXPECT_TRUE(QFileInfo(e.Nome).isAbsolute());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("zeqwardexsvc_c.LOG"), QStringLiteral("ZEQWardexSvc_b.log"),
                                  QStringLiteral("ZEQWardexSvc_a.log")}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(TRegisterLog::LoadDirectorySorted(dir_.filePath(QStringLiteral("nada")), QStringLiteral("*.log")).empty());
}

} // namespace
