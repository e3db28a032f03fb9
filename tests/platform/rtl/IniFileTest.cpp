// Ini files: semantics, encoding and whole-file replacement.
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString PathOf(const QString& name) const { return dir.filePath(name); }

    QByteArray Bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void Put(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static mode_t ModeOf(const QString& path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    TIniFile ini(PathOf("none.ini"));
    EXPECT_EQ(ini.FileName(), PathOf("none.ini"));
    EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
    QStringList list{"stale"};
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(ini.SectionExists("S"));
    // Erasing or deleting in a missing file does not create it.
    ini.EraseSection("S");
    ini.DeleteKey("S", "K");
    EXPECT_FALSE(QFile::exists(PathOf("none.ini")));
}

TEST_F(IniFileTest, WritesReachTheFileAtOnceWithCrLf)
{
    const QString path = PathOf("a.ini");
    TIniFile writer(path);
    writer.WriteString("ZEQWARDEX", "ENDERECO", "broker.local");
    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "ENDERECO", ""), "broker.local");
    writer.WriteString("ZEQWARDEX", "CHAVE", "000.000.000");
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "CHAVE", ""), "000.000.000");
    EXPECT_EQ(Bytes(path), "[ZEQWARDEX]\r\nENDERECO=broker.local\r\nCHAVE=000.000.000\r\n");
    writer.WriteString("ZEQWARDEX", "ENDERECO", "other");
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "ENDERECO", ""), "other");
    writer.WriteString("Second", "k", "v");
    EXPECT_EQ(Bytes(path), "[ZEQWARDEX]\r\nENDERECO=other\r\nCHAVE=000.000.000\r\n\r\n[Second]\r\nk=v\r\n");
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ini"});
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndKeepTheFirstSpelling)
{
    const QString path = PathOf("case.ini");
    Put(path, "[Alias]\nUser_Name=ana\n[OTHER]\nx=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("alias", "USER_NAME", ""), "ana");
    EXPECT_EQ(ini.ReadString("ALIAS", "user_name", ""), "ana");
    ini.WriteString("ALIAS", "USER_NAME", "bia");
    ini.WriteString("other", "X", "2");
    EXPECT_EQ(Bytes(path), "[Alias]\r\nUser_Name=bia\r\n[OTHER]\r\nx=2\r\n");
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (QStringList{"Alias", "OTHER"}));
    EXPECT_TRUE(ini.SectionExists("aLiAs"));
    EXPECT_TRUE(ini.ValueExists("alias", "user_NAME"));
    EXPECT_FALSE(ini.ValueExists("alias", "Password"));
}

TEST_F(IniFileTest, ValuesAreKeptByteExact)
{
    const QString path = PathOf("exact.ini");
    TIniFile ini(path);
    const QString values[] = {
        QStringLiteral("  leading"),
        QStringLiteral("trailing  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("a=b=c"),
        QStringLiteral(";not a comment"),
        QStringLiteral(""),
        QString::fromUtf8("ação €"),
        QString(QChar(0x81)) + QChar(0x8D) + QChar(0xA0), // bytes 81, 8D, A0
    };
    int i = 0;
    for (const QString& v : values)
        ini.WriteString("S", QStringLiteral("k%1").arg(i++), v);
    i = 0;
    for (const QString& v : values)
        EXPECT_EQ(TIniFile(path).ReadString("S", QStringLiteral("k%1").arg(i++), "default"), v);
    // On disk: Windows-1252 bytes.
    EXPECT_TRUE(Bytes(path).contains("k6=a\xE7\xE3o \x80\r\n"));
    EXPECT_TRUE(Bytes(path).contains("k7=\x81\x8D\xA0\r\n"));
    // Unrepresentable characters are stored as '?'.
    ini.WriteString("S", "cjk", QString::fromUtf8("中"));
    EXPECT_EQ(ini.ReadString("S", "cjk", ""), "?");
}

TEST_F(IniFileTest, ReadsLfAndCrLfAndKeepsCommentsOnRewrite)
{
    const QString path = PathOf("c.ini");
    Put(path, "; top comment\r\n[A]\r\n; about k\r\nk = v1\n  other=x\r\n\r\n[B]\nz=9");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), " v1"); // key trimmed, value as written
    EXPECT_EQ(ini.ReadString("A", "other", ""), "x");
    EXPECT_EQ(ini.ReadString("B", "z", ""), "9");
    EXPECT_EQ(ini.ReadString("A", "; about k", "none"), "none");
    ini.WriteString("A", "new", "n");
    EXPECT_EQ(Bytes(path), "; top comment\r\n[A]\r\n; about k\r\nk = v1\r\n  other=x\r\nnew=n\r\n\r\n[B]\r\nz=9\r\n");
    QStringList keys;
    ini.ReadSection("A", keys);
    EXPECT_EQ(keys, (QStringList{"k", "other", "new"}));
    QStringList values;
    ini.ReadSectionValues("a", values);
    EXPECT_EQ(values, (QStringList{"k= v1", "other=x", "new=n"}));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    const QString path = PathOf("e.ini");
    Put(path, "[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\n");
    TIniFile ini(path);
    ini.DeleteKey("A", "K");
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone"); // also the copy in the repeated section
    EXPECT_EQ(ini.ReadString("A", "j", ""), "2");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "3");
    ini.EraseSection("a");
    EXPECT_EQ(Bytes(path), "[B]\r\nk=3\r\n");
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.DeleteKey("B", "k");
    EXPECT_FALSE(ini.SectionExists("B")); // a section without keys does not count
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, QStringList{"B"});
}

TEST_F(IniFileTest, TypedValues)
{
    const QString path = PathOf("t.ini");
    Put(path, "[N]\r\nhex=0x1F\r\ndollar=$10\r\nspaced= 12 \r\nbad=12a\r\nzero=0\r\nword=yes\r\nf=1,5\r\nfdot=1.5\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("N", "dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger("N", "spaced", 0), 12);
    EXPECT_EQ(ini.ReadInteger("N", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "missing", 5), 5);
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    EXPECT_TRUE(ini.ReadBool("N", "hex", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true)); // not numeric: the default
    EXPECT_FALSE(ini.ReadBool("N", "word", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fdot", -1), -1); // the settings' separator is ','
    ini.WriteInteger("W", "i", -42);
    ini.WriteBool("W", "t", true);
    ini.WriteBool("W", "f", false);
    ini.WriteFloat("W", "x", 2.25);
    EXPECT_EQ(ini.ReadString("W", "i", ""), "-42");
    EXPECT_EQ(ini.ReadString("W", "t", ""), "1");
    EXPECT_EQ(ini.ReadString("W", "f", ""), "0");
    EXPECT_EQ(ini.ReadString("W", "x", ""), "2,25");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("W", "x", 0), 2.25);
}

TEST_F(IniFileTest, SecretFilesAreCreatedOwnerOnly)
{
    const QString secret = PathOf("ZEQ.ini");
    TIniFile ini(secret, true);
    ini.WriteString("QOR", "Password", "x");
    EXPECT_EQ(ModeOf(secret), 0600u);
    ini.WriteString("QOR", "Password", "y");
    EXPECT_EQ(ModeOf(secret), 0600u);

    // SetSecret tightens an existing file on its next write.
    const QString plain = PathOf("plain.ini");
    Put(plain, "[A]\r\n");
    ::chmod(QFile::encodeName(plain).constData(), 0644);
    TIniFile later(plain);
    later.WriteString("A", "k", "1");
    EXPECT_EQ(ModeOf(plain), 0644u); // an ordinary rewrite keeps the mode
    later.SetSecret(true);
    EXPECT_TRUE(later.Secret());
    later.WriteString("A", "k", "2");
    EXPECT_EQ(ModeOf(plain), 0600u);
}

TEST_F(IniFileTest, MissingFolderIsAnErrorNamingThePath)
{
    const QString path = PathOf("no/such/folder/x.ini");
    TIniFile ini(path);
    try {
        ini.WriteString("S", "K", "v");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    const QString path = PathOf("r.ini");
    TIniFile ini(path);
    ini.WriteString("S", "k", "v");
    const QByteArray before = Bytes(path);
    EXPECT_THROW(ini.WriteString("S", "k", "line1\r\ninjected=1"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S]x", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("", "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", ";k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "[k", "v"), EIniFileException);
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(ini.ReadString("", "k", "d"), "d");
}

TEST_F(IniFileTest, WriteThroughASymlinkKeepsTheLink)
{
    const QString real = PathOf("real.ini");
    const QString link = PathOf("link.ini");
    Put(real, "[A]\r\nk=1\r\n");
    ASSERT_TRUE(QFile::link(real, link));
    TIniFile(link).WriteString("A", "k", "2");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TIniFile(real).ReadString("A", "k", ""), "2");
}

TEST_F(IniFileTest, ConcurrentWritersInOneProcessLoseNothing)
{
    const QString path = PathOf("threads.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([path, t] {
            TIniFile ini(path);
            for (int i = 0; i < 25; ++i)
                ini.WriteInteger(QStringLiteral("T%1").arg(t), QStringLiteral("k%1").arg(i), i);
        });
    }
    for (auto& th : threads)
        th.join();
    TIniFile ini(path);
    for (int t = 0; t < 4; ++t) {
        QStringList keys;
        ini.ReadSection(QStringLiteral("T%1").arg(t), keys);
        EXPECT_EQ(keys.size(), 25) << t;
    }
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileIsNotReplaced)
{
    const QString path = PathOf("folder.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "k", "x"), EIniFileException);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(IniFileTest, UnreadableFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = PathOf("locked.ini");
    Put(path, "[A]\r\nk=precious\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0200);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "j", "x"), EIniFileException);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "precious");
}

} // namespace
