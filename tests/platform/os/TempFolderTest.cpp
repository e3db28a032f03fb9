// The private temporary folder: creation, reuse, and what it refuses.
#include "platform/os/OSError.h"
#include "platform/os/TempFolder.h"
#include "tests/support/ScopedTmpDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points TMPDIR at a fresh folder for one test and puts the old value back.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        expected_ = base_.path() + QStringLiteral("/zeq-%1/").arg(geteuid());
    }

    static mode_t Mode(const QString& path)
    {
        struct stat st;
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    QTemporaryDir base_;
    testsupport::TScopedTmpDir tmpdir_{base_.path()};
    QString expected_;
};

} // namespace

TEST_F(TempFolderTest, CreatedPrivateAndReused)
{
    const QString folder = PrivateTempFolder();
    EXPECT_EQ(folder, expected_);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Mode(folder), 0700u);

    QFile kept(folder + QStringLiteral("KillService.bat"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(PrivateTempFolder(), expected_);
    EXPECT_TRUE(kept.exists());

    // A trailing slash in TMPDIR changes nothing.
    qputenv("TMPDIR", QFile::encodeName(base_.path() + QStringLiteral("//")));
    EXPECT_EQ(PrivateTempFolder(), expected_);
}

TEST_F(TempFolderTest, LooseModeIsTightened)
{
    const QString folder = expected_.chopped(1);
    ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0777), 0);
    chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_EQ(PrivateTempFolder(), expected_);
    EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(TempFolderTest, RefusesWhatIsNotAPrivateFolder)
{
    const QString folder = expected_.chopped(1);

    // A symbolic link to a folder someone else prepared.
    const QString elsewhere = base_.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    chmod(QFile::encodeName(elsewhere).constData(), 0755);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_THROW(PrivateTempFolder(), EOSError);
    EXPECT_EQ(Mode(elsewhere), 0755u);
    ASSERT_TRUE(QFile::remove(folder));

    // A dangling link.
    ASSERT_TRUE(QFile::link(base_.filePath(QStringLiteral("nothing")), folder));
    EXPECT_THROW(PrivateTempFolder(), EOSError);
    EXPECT_FALSE(QFileInfo::exists(base_.filePath(QStringLiteral("nothing"))));
    ASSERT_TRUE(QFile::remove(folder));

    // A plain file.
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(PrivateTempFolder(), EOSError);
    ASSERT_TRUE(QFile::remove(folder));

    // A folder of another user (only root can make one).
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        ASSERT_EQ(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_THROW(PrivateTempFolder(), EOSError);
        ASSERT_TRUE(QDir().rmdir(folder));
    }
}

TEST_F(TempFolderTest, UnsetOrRelativeTmpdirMeansTmp)
{
    const QString real = QStringLiteral("/tmp/zeq-%1").arg(geteuid());
    const bool existed = QFileInfo::exists(real);
    for (const char* value : {"", "relative/dir"}) {
        qputenv("TMPDIR", value);
        EXPECT_EQ(PrivateTempFolder(), real + u'/') << value;
    }
    qunsetenv("TMPDIR");
    EXPECT_EQ(PrivateTempFolder(), real + u'/');
    if (!existed)
        QDir().rmdir(real); // only when empty: another program of this user may be using it
}
