// Resetting file attributes: the owner's write bit.
#include "platform/os/FileAttributes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps just the permission and special bits. A failed stat gives 0, which differs from each
// expected mode below.
mode_t Mode(const QString& path)
{
    struct stat st;
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST(ClearFileAttributes, MakesTheFileOwnerWritable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ZEQWardexSvc"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case
    {
        mode_t before;
        mode_t after;
    };
    // 0555 becomes 0755, since only the owner's write bit is added. 0750 already has it and stays,
    // and 04555 shows that the set-user-ID bit survives.
    for (const Case c : {Case{0555, 0755}, Case{0444, 0644}, Case{0400, 0600}, Case{0750, 0750}, Case{04555, 04755}}) {
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), c.before), 0);
        EXPECT_TRUE(ClearFileAttributes(path)) << std::oct << c.before;
        EXPECT_EQ(Mode(path), c.after) << std::oct << c.before;
    }

    // A missing file and an empty path are answered with false, not with an exception.
    EXPECT_FALSE(ClearFileAttributes(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(ClearFileAttributes(QString()));
}
