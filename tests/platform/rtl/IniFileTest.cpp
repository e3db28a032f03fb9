// Ini files: semantics, encoding and whole-file replacement.
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/IniFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// Runs TIniFile against real files in a temporary folder. A typical test puts known bytes on disk,
// reads or writes through TIniFile, then checks the values and often the exact bytes, mode or
// owner left behind. Reads that find nothing usable return the caller's default, while writes that
// cannot be carried out throw EIniFileException and leave the old content in place. Each test gets
// its own folder, so file names may repeat between tests. Some checks depend on running as root or
// as an ordinary user and are skipped otherwise.
class IniFileTest : public ::testing::Test
{
protected:
    QString PathOf(const QString& name) const { return dir.filePath(name); }

    // A file that cannot be opened yields a marker text, so it is not confused with an empty file
    // in a comparison.
    QByteArray Bytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The file is closed, and so flushed, when the helper returns; a TIniFile used afterwards sees
    // all the bytes. A failed ASSERT here leaves only this helper, and the calling test runs on.
    void Put(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // stat follows symbolic links, so this is the mode of the target. The mask drops the file type
    // and keeps the permission, setuid, setgid and sticky bits; a failed stat gives 0.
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
    // The old entry shows that ReadSections replaces the list's content, even when there is
    // nothing to list.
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
    // Created before the later writes and never reopened: it must still see each of them, so a
    // reader may not keep serving values it loaded earlier.
    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "ENDERECO", ""), "broker.local");
    writer.WriteString("ZEQWARDEX", "CHAVE", "000.000.000");
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "CHAVE", ""), "000.000.000");
    EXPECT_EQ(Bytes(path), "[ZEQWARDEX]\r\nENDERECO=broker.local\r\nCHAVE=000.000.000\r\n");
    writer.WriteString("ZEQWARDEX", "ENDERECO", "other");
    EXPECT_EQ(reader.ReadString("ZEQWARDEX", "ENDERECO", ""), "other");
    // A new section is set off by a blank line, which the first section in an empty file does not
    // get.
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
    // Only the value changes: the names keep the spelling found in the file, though the calls used
    // other case. The rewrite also turns the LF line ends into CR LF.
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
    // Each of these would be damaged by trimming blanks, stripping quotes, splitting at a later
    // '=' or treating ';' inside a line as a comment.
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
    // The counter restarts so that keys k0 to k7 meet the same values again. A new TIniFile for
    // each read makes the values come from disk rather than from the writing object.
    i = 0;
    for (const QString& v : values)
        EXPECT_EQ(TIniFile(path).ReadString("S", QStringLiteral("k%1").arg(i++), "default"), v);
    // On disk: Windows-1252 bytes.
    EXPECT_TRUE(Bytes(path).contains("k6=a\xE7\xE3o \x80\r\n"));
    // Windows-1252 assigns no character to 81 and 8D; they must map to the code points of the same
    // number and back, or such bytes would be lost on a rewrite.
    EXPECT_TRUE(Bytes(path).contains("k7=\x81\x8D\xA0\r\n"));
    // Characters the code page lacks are refused, never stored as '?'.
    EXPECT_THROW(ini.WriteString("S", "cjk", QString::fromUtf8("中")), EIniFileException);
    // The refused write leaves no empty key behind either.
    EXPECT_EQ(ini.ReadString("S", "cjk", "absent"), "absent");
}

TEST_F(IniFileTest, ReadsLfAndCrLfAndKeepsCommentsOnRewrite)
{
    const QString path = PathOf("c.ini");
    // Mixes both line ends, and the last line has none, so appending or rewriting must not join it
    // to another line.
    Put(path, "; top comment\r\n[A]\r\n; about k\r\nk = v1\n  other=x\r\n\r\n[B]\nz=9");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", ""), " v1"); // key trimmed, value as written
    EXPECT_EQ(ini.ReadString("A", "other", ""), "x");
    EXPECT_EQ(ini.ReadString("B", "z", ""), "9");
    // A comment line cannot be read as a key, even when asked for by its full text.
    EXPECT_EQ(ini.ReadString("A", "; about k", "none"), "none");
    ini.WriteString("A", "new", "n");
    // The new key goes after the last key of [A], ahead of the blank line that separates [B].
    // Spaces around existing names and values stay as they were, and the last line gains its
    // missing line end.
    EXPECT_EQ(Bytes(path), "; top comment\r\n[A]\r\n; about k\r\nk = v1\r\n  other=x\r\nnew=n\r\n\r\n[B]\r\nz=9\r\n");
    QStringList keys;
    ini.ReadSection("A", keys);
    EXPECT_EQ(keys, (QStringList{"k", "other", "new"}));
    QStringList values;
    ini.ReadSectionValues("a", values);
    // Each entry joins the trimmed key and the untrimmed value: "k = v1" becomes "k= v1".
    EXPECT_EQ(values, (QStringList{"k= v1", "other=x", "new=n"}));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    const QString path = PathOf("e.ini");
    // [A] and [a] count as one section split in two places, so each operation has to deal with
    // both parts.
    Put(path, "[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n[a]\r\nk=4\r\n");
    TIniFile ini(path);
    ini.DeleteKey("A", "K");
    EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone"); // also the copy in the repeated section
    EXPECT_EQ(ini.ReadString("A", "j", ""), "2");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "3");
    // Removes both parts; stopping at the first header would leave the second behind.
    ini.EraseSection("a");
    EXPECT_EQ(Bytes(path), "[B]\r\nk=3\r\n");
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.DeleteKey("B", "k");
    EXPECT_FALSE(ini.SectionExists("B")); // a section without keys does not count
    QStringList sections;
    ini.ReadSections(sections);
    // ReadSections lists the bare header although SectionExists has just denied it: the two use
    // different rules for a section without keys.
    EXPECT_EQ(sections, QStringList{"B"});
}

TEST_F(IniFileTest, TypedValues)
{
    const QString path = PathOf("t.ini");
    Put(path, "[N]\r\nhex=0x1F\r\ndollar=$10\r\nspaced= 12 \r\nbad=12a\r\nzero=0\r\nword=yes\r\nf=1,5\r\nfdot=1.5\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("N", "dollar", 0), 16);
    // TryStrToInt refuses trailing blanks, so ReadInteger has to trim the value " 12 " before
    // converting it.
    EXPECT_EQ(ini.ReadInteger("N", "spaced", 0), 12);
    EXPECT_EQ(ini.ReadInteger("N", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("N", "missing", 5), 5);
    // ReadBool goes through the number: 0 is false and another number, such as 31 from hex, is
    // true. The defaults are the opposite of the expected results, so a fallback would be noticed.
    EXPECT_FALSE(ini.ReadBool("N", "zero", true));
    EXPECT_TRUE(ini.ReadBool("N", "hex", false));
    EXPECT_TRUE(ini.ReadBool("N", "word", true)); // not numeric: the default
    EXPECT_FALSE(ini.ReadBool("N", "word", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "f", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "fdot", -1), -1); // the settings' separator is ','
    ini.WriteInteger("W", "i", -42);
    ini.WriteBool("W", "t", true);
    ini.WriteBool("W", "f", false);
    // WriteFloat and ReadFloat must use the same separator: the text is "2,25", and a '.' would
    // make the read below fall back to its default.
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
    // The second save matters because replacing the file creates it anew, and the restricted mode
    // has to be applied again.
    ini.WriteString("QOR", "Password", "y");
    EXPECT_EQ(ModeOf(secret), 0600u);

    // SetSecret tightens an existing file on its next write.
    const QString plain = PathOf("plain.ini");
    // The mode of a new file depends on the umask, so the test sets 0644 itself before comparing.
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

// A write does not create folders that are absent from the path.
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

// Every refused text would read back as something else: a line break starts another entry, '=' in
// a name moves the split, ']' closes the header early, and a leading ';' or '[' turns the key into
// a comment or a header.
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
    // Reading is more lenient than writing: an empty section name gives the default instead of an
    // exception.
    EXPECT_EQ(ini.ReadString("", "k", "d"), "d");
}

// Renaming a new file over the link's own path would leave a regular file there and the target
// unchanged, so the write has to go to the path the link points to.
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

// Each write loads, changes and replaces the whole file. Every thread has its own TIniFile, so the
// lock that keeps these steps together must be shared across objects; otherwise a thread would
// save an older copy over keys another had just added.
TEST_F(IniFileTest, ConcurrentWritersInOneProcessLoseNothing)
{
    const QString path = PathOf("threads.ini");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captured by value, because t changes while the threads are running.
        threads.emplace_back([path, t] {
            TIniFile ini(path);
            for (int i = 0; i < 25; ++i)
                ini.WriteInteger(QStringLiteral("T%1").arg(t), QStringLiteral("k%1").arg(i), i);
        });
    }
    // All 100 writes must have ended before the file is read, and a thread still joinable when
    // destroyed would end the program.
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
    // For reading, a folder at this path is the same as no file; only the write reports it.
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "k", "x"), EIniFileException);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(IniFileTest, UnreadableFileIsNotReplaced)
{
    // Root ignores permission bits, so the file would be readable and the case could not arise.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const QString path = PathOf("locked.ini");
    Put(path, "[A]\r\nk=precious\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0200);
    TIniFile ini(path);
    // The read gives the default, just as for a missing file. The write below must tell the two
    // apart: the folder allows a replacement, and building one from "empty" would destroy the
    // content.
    EXPECT_EQ(ini.ReadString("A", "k", "dflt"), "dflt");
    EXPECT_THROW(ini.WriteString("A", "j", "x"), EIniFileException);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // Readable again after the mode change, the file still holds what it had before the refused
    // write.
    EXPECT_EQ(ini.ReadString("A", "k", ""), "precious");
}

} // namespace

namespace {

// Same helpers under a second suite name, which also lets these tests be selected on their own.
class IniFileWriteTest : public IniFileTest
{
};

TEST_F(IniFileWriteTest, TextTheFileCannotHoldIsRefusedAndNothingIsWritten)
{
    const QString path = PathOf("w.ini");
    Put(path, "[ZEQWARDEX]\r\nENDERECO=broker\r\nCHAVE=antiga\r\n");
    const QByteArray before = Bytes(path);
    TIniFile ini(path);
    // The unstorable characters come back in their order in the text. '€' is not among them, since
    // Windows-1252 has it as byte 80.
    EXPECT_EQ(ini.UnstorableChars(QStringLiteral("chave-ção€→ŝ")), QStringLiteral("→ŝ"));
    EXPECT_EQ(ini.UnstorableChars(QStringLiteral("ção€ ok")), QString());
    // This character takes two QChars, a surrogate pair, and must be reported whole rather than as
    // two halves.
    EXPECT_EQ(ini.UnstorableChars(QStringLiteral("a\U0001F600b")), QStringLiteral("\U0001F600"));
    try {
        ini.WriteString("ZEQWARDEX", "CHAVE", QStringLiteral("chave-ção€→ŝ"));
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("→ŝ"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Windows-1252"))) << e.Message().toStdString();
    }
    // Several keys: one bad value writes none of them; names are checked too.
    EXPECT_THROW(ini.WriteStrings("ZEQWARDEX", {{"ENDERECO", "novo"}, {"CHAVE", QStringLiteral("→")}}), EIniFileException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("SEÇÃO→"), "k", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", QStringLiteral("chave→"), "v"), EIniFileException);
    EXPECT_EQ(Bytes(path), before);

    // The same two keys as in the refused call, now both storable: each new value takes its key's
    // old place.
    ini.WriteStrings("ZEQWARDEX", {{"ENDERECO", "novo"}, {"CHAVE", QStringLiteral("chave-ção€")}});
    EXPECT_EQ(Bytes(path), QByteArray("[ZEQWARDEX]\r\nENDERECO=novo\r\nCHAVE=chave-\xE7\xE3o\x80\r\n"));
}

TEST_F(IniFileWriteTest, ReadOnlyFilesAreRefusedAndEverySaveKeepsOwnerAndMode)
{
    const QString path = PathOf("ro.ini");
    const QByteArray native = QFile::encodeName(path);
    Put(path, "[A]\r\nk=1\r\n");
    ::chmod(native.constData(), 0444);
    TIniFile ini(path);
    try {
        // The folder is writable, so replacing the file would succeed despite mode 0444. This part
        // also runs as root, who may open the file for writing, so the refusal has to come from
        // the mode bits and not from a failed open.
        ini.WriteString("A", "k", "2");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("somente leitura"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Bytes(path), QByteArray("[A]\r\nk=1\r\n"));
    EXPECT_EQ(ModeOf(path), 0444u);

    ::chmod(native.constData(), 0640);
    // A newly created file would rarely have mode 0640 by itself, so the save must carry the old
    // mode over.
    ini.WriteString("A", "k", "2");
    EXPECT_EQ(ModeOf(path), 0640u);

    // Skipping here ends the test but leaves the checks above in force for ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    // Root can replace the file, but the replacement would belong to root unless the save gives it
    // back to the old owner and group.
    ini.WriteString("A", "k", "3");
    struct stat st {};
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "3");
}

// What an ordinary user gets, tried in a child process that drops root: a file of another
// user he may write is rewritten in place (its owner stays), one he may not is refused.
TEST_F(IniFileWriteTest, AnotherUsersFileIsRewrittenInPlaceKeepingItsOwner)
{
    // QTemporaryDir opens its folder to its owner alone, so the mode is widened first; otherwise
    // the other user could not reach the files at all.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The child reports through its exit status: 0 written, 1 refused, 3 could not change user. It
    // leaves by _exit, so it does not carry on with the test run or do the parent's cleanup.
    auto asNobody = [](const QString& path, const char* value) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The group goes first: once setuid has given up root, setgid would no longer be
            // permitted.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            try {
                TIniFile(path).WriteString("A", "k", QString::fromLatin1(value));
            } catch (const EIniFileException&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, which matches no row.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case
    {
        const char* what;
        mode_t folder, file;
        int status; // 0 written, 1 refused
    };
    // In the 0755 folder no scratch file can be made, so writing in place is the only way. In the
    // 0777 folder a rename would work, but the file would then belong to the writer. The last row
    // is the reverse trap: a rename would succeed on a file whose own mode denies writing.
    const Case cases[] = {
        {"folder he may not write in", 0755, 0666, 0},
        {"folder he may write in", 0777, 0666, 0},
        {"file he may not write", 0777, 0644, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sub = PathOf(QStringLiteral("d%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(sub));
        ::chmod(QFile::encodeName(sub).constData(), c.folder);
        const QString path = sub + QStringLiteral("/x.ini");
        // Written by the parent as root, which is why the owner is expected to be 0 afterwards.
        Put(path, "[A]\r\nk=1\r\n");
        ::chmod(QFile::encodeName(path).constData(), c.file);
        EXPECT_EQ(asNobody(path, "2"), c.status);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, c.file);
        EXPECT_EQ(Bytes(path), QByteArray(c.status == 0 ? "[A]\r\nk=2\r\n" : "[A]\r\nk=1\r\n"));
        EXPECT_EQ(QDir(sub).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no scratch file left";
    }
}

TEST_F(IniFileWriteTest, ScratchFilesOfKilledWritersGoAtTheNextWrite)
{
    const QString path = PathOf("ZEQ.ini");
    Put(path, "[A]\r\n");
    // 2147483647 is above any pid Linux hands out; pid 1 always lives.
    const QString dead = PathOf(".ZEQ.ini.tmp2147483647_abc");
    // Our own pid is alive, yet no write is running when the next one starts, so the file can only
    // be a leftover.
    const QString ours = PathOf(QStringLiteral(".ZEQ.ini.tmp%1_def").arg(::getpid()));
    const QString alive = PathOf(".ZEQ.ini.tmp1_ghi");
    // A live pid alone does not protect a file for good, since pids are reused; a file this old is
    // taken for a leftover.
    const QString aliveButOld = PathOf(".ZEQ.ini.tmp1_old");
    const QString otherFile = PathOf(".other.ini.tmp2147483647_abc");
    // No process number follows "tmp", so the name does not fit the scratch pattern and the file
    // must stay.
    const QString notOurs = PathOf(".ZEQ.ini.tmpnotes");
    for (const QString& f : {dead, ours, alive, aliveButOld, otherFile, notOurs})
        Put(f, "[A]\r\nk=half");
    // setFileTime works only on an open file. The time is set back by 2 * 3600 seconds, two hours.
    QFile old(aliveButOld);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime));
    old.close();

    TIniFile(path).WriteString("A", "k", "1");
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_FALSE(QFile::exists(aliveButOld));
    EXPECT_TRUE(QFile::exists(alive)) << "a write that may still be running";
    EXPECT_TRUE(QFile::exists(otherFile));
    EXPECT_TRUE(QFile::exists(notOurs));
}

QByteArray WithBom(const char* which, const QString& text)
{
    const QByteArray w(which);
    // QByteArray compares the text; comparing the char pointers would compare addresses.
    if (w == "utf8")
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The encoder writes no byte order mark by default, so it is put in front by hand.
    QStringEncoder enc(w == "utf16le" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(w == "utf16le" ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(enc(text));
}

// The mark at the start of the file decides the encoding, and a rewrite must keep both: the
// expected bytes are built by the same helper, so a lost or doubled mark, or a switch to
// Windows-1252, would show.
TEST_F(IniFileWriteTest, UnicodeFilesAreReadAndWrittenBackInTheirOwnEncoding)
{
    for (const char* which : {"utf16le", "utf16be", "utf8"}) {
        SCOPED_TRACE(which);
        const QString path = PathOf(QStringLiteral("%1.ini").arg(QString::fromLatin1(which)));
        Put(path, WithBom(which, QStringLiteral("; comentário\r\n[QOR]\r\nHostname=serviço→ŝ\r\n")));
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("QOR", "Hostname", "<vazio>"), QStringLiteral("serviço→ŝ"));
        QStringList sections;
        ini.ReadSections(sections);
        EXPECT_EQ(sections, QStringList{"QOR"});
        // A Unicode file can hold all of these, including the characters refused for a
        // Windows-1252 file.
        EXPECT_EQ(ini.UnstorableChars(QStringLiteral("→ŝ\U0001F600")), QString());

        ini.WriteString("QOR", "Path", QStringLiteral("/dados/€→\U0001F600"));
        ini.WriteString("NOVA", QStringLiteral("chave→"), "1");
        EXPECT_EQ(Bytes(path), WithBom(which, QStringLiteral("; comentário\r\n[QOR]\r\nHostname=serviço→ŝ\r\n"
                                                             "Path=/dados/€→\U0001F600\r\n\r\n[NOVA]\r\nchave→=1\r\n")));
    }
}

TEST_F(IniFileWriteTest, AFileThatIsNotTheUnicodeItsMarkSaysIsNotReplaced)
{
    const QString path = PathOf("broken.ini");
    // The length is given because the text contains zero bytes; without it the array would end at
    // the first one. Two bytes of mark leave seven, so the last UTF-16 unit is only half there.
    const QByteArray broken("\xFF\xFE[\0A\0]\0\r", 9); // an odd number of bytes after the mark
    Put(path, broken);
    TIniFile ini(path);
    try {
        // Saving would write back only what could be decoded, so the write is refused and the
        // bytes stay as they are.
        ini.WriteString("A", "k", "1");
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UTF-16"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_EQ(Bytes(path), broken);
}

} // namespace
