// Files written aside and renamed over their target: links at the target, failures, modes.
#include "platform/os/AsideFile.h"
#include "platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks TAsideFile, which collects the new content in a temporary .part file next to the target
// and puts it in place at Commit. The tests write through File(), then look at the target, at its
// mode and owner, and at the folder's entries. Several keep the object in an inner block, because
// its destructor removes a part that wasn't committed and must run before the folder is listed.
class AsideFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // The marker keeps a missing or unreadable file from passing for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static void Write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Hidden and system entries are included so that a leftover part or a dangling link can't
    // escape the comparison.
    QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }

    QTemporaryDir dir_;
};

TEST_F(AsideFileTest, ALinkAtTheTargetIsReplacedNotFollowed)
{
    const QString victim = Path("victim.txt");
    const QString target = Path("out.sql");
    Write(victim, "keep me");
    ASSERT_TRUE(QFile::link(victim, target));
    {
        TAsideFile f(target);
        f.File().write("novo conteúdo");
        f.Commit();
    }
    EXPECT_EQ(Read(victim), QByteArray("keep me"));
    // The rename replaces the link itself; writing through it would have changed victim.txt.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(Read(target), QByteArray("novo conteúdo"));
    EXPECT_EQ(Entries(), QStringList({"out.sql", "victim.txt"})); // no part left behind
}

TEST_F(AsideFileTest, WithoutCommitTheOldFileStaysAndNoPartIsLeft)
{
    const QString target = Path("out.sql");
    Write(target, "antigo");
    {
        TAsideFile f(target);
        f.File().write("metade");
    }
    EXPECT_EQ(Read(target), QByteArray("antigo"));
    EXPECT_EQ(Entries(), QStringList({"out.sql"}));
}

TEST_F(AsideFileTest, AReplacedFileKeepsItsMode)
{
    const QString target = Path("out.sql");
    Write(target, "antigo");
    // An unusual mode, neither the 0600 of a typical temporary file nor the common 0644, so a
    // match must come from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    TAsideFile f(target);
    f.File().write("novo");
    f.Commit();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(target), QByteArray("novo"));
}

TEST_F(AsideFileTest, AReadOnlyTargetIsRefusedAndAnotherUsersFileKeepsItsOwner)
{
    const QString target = Path("out.csv");
    const QByteArray native = QFile::encodeName(target);
    Write(target, "old");
    ::chmod(native.constData(), 0444);
    {
        TAsideFile aside(target);
        aside.File().write("new");
        // A rename needs write permission on the folder, not on the file it replaces, so Commit
        // has to refuse a read-only target itself. This half also runs as root, whom the mode bits
        // wouldn't stop.
        EXPECT_THROW(aside.Commit(), Exception);
    }
    EXPECT_EQ(Read(target), QByteArray("old"));
    EXPECT_EQ(Entries(), QStringList{"out.csv"}) << "no part left behind";

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    ::chmod(native.constData(), 0664);
    ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    TAsideFile aside(target);
    aside.File().write("new");
    aside.Commit();
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    // The new file is created by root, so owner and group must be carried over from the old one.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(Read(target), QByteArray("new"));
}

TEST_F(AsideFileTest, AMissingFolderNamesTheFile)
{
    const QString target = Path("falta/out.sql");
    try {
        TAsideFile f(target);
        // Reached only if the constructor succeeded: the part is created there, so a missing
        // folder shows before anything is written.
        ADD_FAILURE() << "reserved in a missing folder";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(target)) << e.what();
    }
}

// What an interrupted run left for this target goes; other names and a live writer's stay.
TEST_F(AsideFileTest, LeftoversOfAnInterruptedRunGoWithTheNextWriter)
{
    const QString target = Path("out.sql");
    // Just this name fits a part of out.sql, with six characters in the middle; "curto" has five,
    // and outra.sql is another target.
    Write(Path("out.sql.a1B2c3.part"), "resto");
    Write(Path("out.sql.curto.part"), "outro");
    Write(Path("outra.sql.a1B2c3.part"), "outro");
    // Stays open to the end of the test, so its part belongs to a running writer while f starts
    // and commits.
    TAsideFile vivo(target);
    vivo.File().write("metade");
    {
        TAsideFile f(target);
        f.File().write("novo");
        f.Commit();
    }
    // The live writer's random part name is taken from the object itself. Its "metade" isn't
    // committed, so out.sql holds the text from f.
    QStringList esperado{"out.sql", "out.sql.curto.part", "outra.sql.a1B2c3.part", QFileInfo(vivo.TemporaryName()).fileName()};
    esperado.sort();
    QStringList ha = Entries();
    ha.sort();
    EXPECT_EQ(ha, esperado);
    EXPECT_EQ(Read(target), QByteArray("novo"));
}

} // namespace
