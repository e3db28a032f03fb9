// TIniFile: parsing, lookup and whole-file replacement; updates within a process are serialised.
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<QString>;

// Read-modify-write of one process's TIniFile objects on the same file must not lose updates.
std::mutex g_writeMutex;

// Keeps an INI file as a list of text lines and edits only the lines concerned, so comments, blank
// lines and unknown text survive a write. Reads load the file afresh on each call, find the
// section ranges and scan their entries; nothing is cached between calls. Writes pass through
// Modify, which holds one process-wide lock while it loads, changes and saves. Saving encodes the
// text as it was found and normally swaps in a finished scratch file by rename, falling back to
// rewriting the file itself where permissions or ownership forbid that. Section and key names are
// compared without regard to case.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s.at(b) == u' ' || s.at(b) == u'\t'))
        ++b;
    while (e > b && (s.at(e - 1) == u' ' || s.at(e - 1) == u'\t'))
        --e;
    return s.mid(b, e - b);
}

// The one comparison for section and key names, so lookup, update and deletion agree on what
// counts as the same name.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "[name]" (blanks allowed around and inside the brackets).
bool ParseHeader(const QString& line, QString& name)
{
    const QString t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return false;
    // The first closing bracket ends the name and text after it is ignored: "[ a ] x" names
    // section "a". An empty "[]" is still a header and ends the section before it.
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    name = TrimBlanks(t.mid(1, close - 1));
    return true;
}

// "key=value": the key is trimmed, the value kept exactly as written.
bool ParseEntry(const QString& line, QString& key, QString& value)
{
    // Splits at the first '=', so a value may contain more of them: "a = b=c" gives key "a" and
    // value " b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = TrimBlanks(line.left(eq));
    // A line starting with ';' is a comment even if it contains '='.
    if (key.isEmpty() || key.startsWith(u';') || key.startsWith(u'['))
        return false;
    value = line.mid(eq + 1);
    return true;
}

bool IsBlank(const QString& line)
{
    return TrimBlanks(line).isEmpty();
}

// The sections named `name`, as [header, end) index ranges.
std::vector<std::pair<std::size_t, std::size_t>> SectionRanges(const Lines& lines, const QString& name)
{
    // An end of 0 marks a range still open; a real end is at least 1, because it lies after its
    // header. Ranges come out in file order and do not overlap, which the erasing code relies on.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    QString header;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!ParseHeader(lines[i], header))
            continue;
        if (!ranges.empty() && ranges.back().second == 0)
            ranges.back().second = i;
        if (SameName(header, name))
            ranges.emplace_back(i, 0);
    }
    if (!ranges.empty() && ranges.back().second == 0)
        ranges.back().second = lines.size();
    return ranges;
}

// What a file holds its text in. Without a byte-order mark: Windows-1252.
enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

QString EncodingName(Encoding e)
{
    switch (e) {
    case Encoding::Ansi: return QStringLiteral("Windows-1252");
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: return QStringLiteral("UTF-16");
    }
    return QString();
}

// True when text survives a round trip through the encoding.
bool Holds(Encoding e, const QString& text)
{
    if (e != Encoding::Ansi)
        return text.isValidUtf16(); // a lone surrogate has no UTF-8 or UTF-16 form
    // A character Windows-1252 lacks comes back from the round trip as something else, which the
    // comparison detects.
    return AnsiToString(AnsiFromString(text)) == text;
}

// The characters of text that the encoding cannot hold, each once.
QString Unheld(Encoding e, const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested and reported as one character; its halves alone would be
        // judged invalid.
        qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString c = text.mid(i, n);
        if (!Holds(e, c) && !out.contains(c))
            out += c;
        i += n - 1;
    }
    return out;
}

QByteArray Encode(Encoding e, const QString& text)
{
    switch (e) {
    case Encoding::Ansi: return AnsiFromString(text);
    // The mark is written by hand here and for UTF-16 below, so the next Load recognises the same
    // encoding.
    case Encoding::Utf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LE: {
        QStringEncoder enc(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(enc(text));
    }
    case Encoding::Utf16BE: {
        QStringEncoder enc(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(enc(text));
    }
    }
    return QByteArray();
}

// A missing file is not an error: exists is false, readable stays true and there are no lines. The
// default encoding is then the one a new file is written in.
struct FileText
{
    bool exists = false;
    bool readable = true;
    QString error; // why it is not readable
    Encoding encoding = Encoding::Ansi;
    Lines lines;
};

// Text after a byte-order mark is decoded as what the mark says; text that does not decode
// makes the file unreadable rather than empty.
bool Decode(const QByteArray& bytes, FileText& ft, QString& text)
{
    QStringConverter::Encoding conv{};
    qsizetype bom = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ft.encoding = Encoding::Utf8;
        conv = QStringConverter::Utf8;
        bom = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        ft.encoding = Encoding::Utf16LE;
        conv = QStringConverter::Utf16LE;
        bom = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        ft.encoding = Encoding::Utf16BE;
        conv = QStringConverter::Utf16BE;
        bom = 2;
    } else {
        text = AnsiToString(bytes);
        return true;
    }
    const QByteArray body = bytes.mid(bom);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder dec(conv, QStringConverter::Flag::Stateless);
    text = dec(body);
    // The error flag is meaningful only after the conversion above has run. UTF-16 units take two
    // bytes, so an odd length means a damaged file.
    if (dec.hasError() || (ft.encoding != Encoding::Utf8 && body.size() % 2 != 0)) {
        ft.error = QStringLiteral("o arquivo começa como texto %1, mas seu conteúdo não é %1 válido")
                       .arg(EncodingName(ft.encoding));
        return false;
    }
    return true;
}

// Failures are reported in the result, not thrown. An unreadable file has no lines, so the reading
// methods treat it as empty, while Modify checks readable and refuses to write.
FileText Load(const QString& path)
{
    FileText ft;
    QFile f(path);
    if (!f.exists())
        return ft;
    ft.exists = true;
    if (!f.open(QIODevice::ReadOnly)) {
        ft.readable = false;
        ft.error = f.errorString();
        return ft;
    }
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got before a failure, so the error must be checked or a partial
    // file would pass for a complete one.
    if (f.error() != QFileDevice::NoError) {
        ft.readable = false;
        ft.error = f.errorString();
        return ft;
    }
    QString text;
    if (!Decode(bytes, ft, text)) {
        ft.readable = false;
        return ft;
    }
    qsizetype start = 0;
    // Accepts both LF and CRLF. A line break at the very end adds no empty line, so "a\r\nb\r\n"
    // gives two lines and repeated saves do not grow the file.
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == u'\r')
            --stop;
        ft.lines.push_back(text.mid(start, stop - start));
        start = end + 1;
    }
    return ft;
}

[[noreturn]] void WriteFailed(const QString& path)
{
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(path));
}

[[noreturn]] void WriteFailed(const QString& path, const QString& reason)
{
    throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(path, reason));
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(::strerror(err));
}

// write may take only part of the data, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated. On false, errno holds the reason.
bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

const QString kTempInfix = QStringLiteral(".tmp");

// ".<name>.tmp<pid>_<random>": the scratch name of a write in progress.
QString TempPrefix(const QFileInfo& target)
{
    // Both ReplaceFile and RemoveStaleTemps take the prefix from here; if they differed, leftovers
    // would not be found.
    return QStringLiteral(".") + target.fileName() + kTempInfix;
}

// Scratch files of writes that never finished (the writer was killed): their process is
// gone, or they are too old to belong to a write still running. Writes of this process are
// serialised, so one carrying our own pid is left over from an earlier process too.
void RemoveStaleTemps(const QFileInfo& target)
{
    const QString prefix = TempPrefix(target);
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // Hidden is needed because scratch names begin with a dot.
    QDirIterator it(target.absolutePath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString name = entry.fileName();
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        const qsizetype bar = rest.indexOf(u'_');
        bool ok = false;
        const qlonglong pid = rest.left(bar).toLongLong(&ok);
        // Names without a positive process number before the underscore are left alone, since they
        // do not follow the scratch pattern.
        if (bar <= 0 || !ok || pid <= 0)
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. A refusal other than
        // ESRCH, such as EPERM, means it does exist.
        const bool gone = pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        // The one-hour limit covers a dead writer whose process number has since gone to another
        // program.
        if (gone || entry.lastModified().toUTC() < old)
            QFile::remove(entry.absoluteFilePath());
    }
}

// Rewrites the file through its own descriptor: owner, mode and links stay as they are, but
// a crash in the middle can leave it cut. Only for files we may write but cannot replace
// keeping their owner (or whose folder we may not write in).
void RewriteInPlace(const QString& path, const QByteArray& nativeTarget, const QByteArray& data, bool secret)
{
    // Opened without O_TRUNC, so the old content is not emptied before the new bytes go in.
    const int fd = ::open(nativeTarget.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        WriteFailed(path, ErrnoText(errno));
    if (secret)
        [[maybe_unused]] const int r = ::fchmod(fd, 0600); // only its owner may tighten it
    // The length is cut only after the write succeeded; without that step, shorter content would
    // leave the old tail behind.
    bool ok = WriteAll(fd, data) && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
    // Saved at once, because close may change errno.
    const int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        WriteFailed(path, ErrnoText(err));
}

// Replaces the file in one step: a crash leaves either the old or the new content. The new
// file gets the old one's owner and mode; a file marked read-only (no write permission for
// us, or no write bit at all) is refused, never replaced.
void ReplaceFile(const QString& path, const QByteArray& data, bool secret)
{
    QString target = path;
    const QFileInfo info(path);
    // Renaming over a link would replace the link itself with a plain file.
    if (info.isSymLink())
        target = info.symLinkTarget(); // keep the link, replace what it points at
    const QFileInfo targetInfo(target);
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat st {};
    const bool existed = ::stat(nativeTarget.constData(), &st) == 0;
    // Only regular files are replaced; a folder or device is refused.
    if (existed && !S_ISREG(st.st_mode))
        WriteFailed(path);
    // Rename needs permission on the folder only, so a read-only file would be replaced without
    // this test. The mode bits are checked as well because root passes the access check even on a
    // file without write bits.
    if (existed
        && ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, nativeTarget.constData(), W_OK, AT_EACCESS) != 0))
        throw EIniFileException(QStringLiteral("O arquivo \"%1\" é somente leitura").arg(path));

    RemoveStaleTemps(targetInfo);

    int fd = -1;
    QByteArray nativeTemp;
    // Only a name that is already taken leads to another attempt; other errors leave the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // The scratch file sits in the target's folder, because rename is atomic only within one
        // file system.
        const QString temp = targetInfo.absolutePath() + u'/' + TempPrefix(targetInfo) + QString::number(::getpid())
                             + u'_' + QString::number(QRandomGenerator::global()->generate(), 36);
        nativeTemp = QFile::encodeName(temp);
        // O_EXCL guarantees a file of our own making. A secret file is created as 0600, so its
        // content is not exposed even while being written; otherwise the umask narrows 0666.
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            if (existed && (errno == EACCES || errno == EPERM)) {
                RewriteInPlace(path, nativeTarget, data, secret); // a folder we may not write in
                return;
            }
            WriteFailed(path, ErrnoText(errno));
        }
    }
    if (fd < 0)
        WriteFailed(path);

    // Ownership comes before the mode below, since changing the owner can clear the set-user and
    // set-group bits.
    if (existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only root gives a file away: write through the file itself instead.
        ::close(fd);
        ::unlink(nativeTemp.constData());
        RewriteInPlace(path, nativeTarget, data, secret);
        return;
    }

    // The mode is settled before any data is written. Secret wins over the old mode; a new file
    // that is not secret keeps what open and the umask gave it.
    bool ok = true;
    if (secret)
        ok = ::fchmod(fd, 0600) == 0;
    else if (existed)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // Synced before the rename, so that after a crash the name does not point at content that
    // never reached the disk.
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        err = errno;
        ok = false;
    }
    // The target is still untouched here; only the scratch file has to go.
    if (!ok) {
        ::unlink(nativeTemp.constData());
        WriteFailed(path, ErrnoText(err));
    }
}

// Each line is ended with CRLF, so a file that used LF alone is converted on its first write.
void Save(const QString& path, const FileText& ft, bool secret)
{
    QString text;
    for (const QString& line : ft.lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    ReplaceFile(path, Encode(ft.encoding, text), secret);
}

// Refuses names that would read back as something else: ']' would end the header early, '=' would
// split the key, and a leading ';' or '[' would stop the line from being an entry. Expects names
// already trimmed.
void CheckNames(const QString& path, const QString& section, const QString& ident)
{
    auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    const bool badSection = section.isEmpty() || hasBreak(section) || section.contains(u']');
    const bool badKey = ident.isEmpty() || hasBreak(ident) || ident.contains(u'=') || ident.startsWith(u';')
                        || ident.startsWith(u'[');
    if (badSection || badKey)
        throw EIniFileException(QStringLiteral("Invalid section or key name \"%1\" / \"%2\" for %3")
                                    .arg(section, ident, path));
}

// The part after a line break would become a line of its own and could be read as another key or
// section.
void CheckValue(const QString& path, const QString& ident, const QString& value)
{
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw EIniFileException(
            QStringLiteral("Invalid value for \"%1\" in %2: line breaks cannot be stored").arg(ident, path));
}

// Refuses what the file's encoding would store as something else ('?').
void CheckHeld(const QString& path, const FileText& ft, const QString& what)
{
    if (!Holds(ft.encoding, what))
        throw EIniFileException(QStringLiteral("\"%1\" tem caracteres que o arquivo %2 (%3) não pode guardar: %4")
                                    .arg(what, path, EncodingName(ft.encoding), Unheld(ft.encoding, what)));
}

// Applies `change` to the file's text and writes the result when it changed something.
template <typename Change>
void Modify(const QString& path, bool secret, bool createIfMissing, Change change)
{
    // Held from load to save, so two writers in this process cannot overwrite each other's
    // changes. It is not recursive: the change callback must not call a writing method. It does
    // not cover other processes.
    std::lock_guard lock(g_writeMutex);
    FileText ft = Load(path);
    if (ft.exists && !ft.readable) // never replace a file we could not read
        WriteFailed(path, ft.error.isEmpty() ? QStringLiteral("the file cannot be read") : ft.error);
    // The callback edits the loaded lines and says whether anything changed. If it throws, nothing
    // has been written.
    const bool changed = change(ft);
    if (changed || (!ft.exists && createIfMissing))
        Save(path, ft, secret);
}

// Sets section/key to value in lines; false when it already had that value.
bool SetValue(Lines& lines, const QString& s, const QString& k, const QString& value)
{
    const auto ranges = SectionRanges(lines, s);
    QString key, old;
    for (const auto& [begin, end] : ranges) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            // Updates the first match, the same entry Lookup returns. The key keeps its spelling
            // from the file, but blanks around it are dropped.
            if (ParseEntry(lines[i], key, old) && SameName(key, k)) {
                const QString line = key + u'=' + value;
                // An identical line reports no change, which spares the file a rewrite.
                if (lines[i] == line)
                    return false;
                lines[i] = line;
                return true;
            }
        }
    }
    const QString line = k + u'=' + value;
    if (!ranges.empty()) {
        // After the section's last non-blank line, before the blank lines that part it from the next.
        auto [begin, end] = ranges.front();
        std::size_t at = begin + 1;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (!IsBlank(lines[i]))
                at = i + 1;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        return true;
    }
    // Parts a new section from the text above with one blank line, unless the file is empty or
    // already ends in one.
    if (!lines.empty() && !IsBlank(lines.back()))
        lines.emplace_back();
    lines.push_back(u'[' + s + u']');
    lines.push_back(line);
    return true;
}

// The first match in file order wins, across repeated sections of the same name. An entry with an
// empty value is found; nullopt means there is no entry.
std::optional<QString> Lookup(const Lines& lines, const QString& section, const QString& ident)
{
    QString key, value;
    for (const auto& [begin, end] : SectionRanges(lines, section)) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (ParseEntry(lines[i], key, value) && SameName(key, ident))
                return value;
        }
    }
    return std::nullopt;
}

} // namespace

// Does not touch the file. With secret set, writes go out with mode 0600.
TIniFile::TIniFile(const QString& fileName, bool secret) : fileName_(fileName), secret_(secret) {}

// Tells why the reading methods would find nothing, since they fall back to defaults without an
// error. The reason pointer may be null. It does not check whether the text decodes.
bool TIniFile::CanRead(QString* reason) const
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QByteArray path = QFile::encodeName(fileName_);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? QStringLiteral("arquivo não encontrado")
                                                        : QString::fromLocal8Bit(strerror(errno)));
    if (S_ISDIR(st.st_mode))
        return fail(QStringLiteral("é uma pasta, não um arquivo"));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno == EACCES || errno == EPERM ? QStringLiteral("sem permissão de leitura")
                                                      : QString::fromLocal8Bit(strerror(errno)));
    // Opening can succeed where reading fails, so one byte is tried. An empty file gives 0 and
    // passes.
    char byte;
    const bool ok = ::read(fd, &byte, 1) >= 0;
    const int err = errno;
    ::close(fd);
    if (!ok)
        return fail(QStringLiteral("erro de leitura: ") + QString::fromLocal8Bit(strerror(err)));
    return true;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const QString s = TrimBlanks(section), k = TrimBlanks(ident);
    if (s.isEmpty() || k.isEmpty())
        return defaultValue;
    // The default stands in for a missing entry only; a key stored as "key=" gives an empty
    // string. Blanks around the value are kept.
    return Lookup(Load(fileName_).lines, s, k).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    WriteStrings(section, {{ident, value}});
}

// Stores all pairs with a single file replacement. An empty list still creates a missing file.
void TIniFile::WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values)
{
    const QString s = TrimBlanks(section);
    QList<QPair<QString, QString>> entries;
    for (const auto& [ident, value] : values) {
        const QString k = TrimBlanks(ident);
        // Checked before the file is loaded, as these rules do not depend on its encoding.
        CheckNames(fileName_, s, k);
        CheckValue(fileName_, k, value);
        entries.append({k, value});
    }
    Modify(fileName_, secret_, true, [&](FileText& ft) {
        // The encoding is known only once the file is loaded. All names and values are checked
        // before the first is set, so the group is stored whole or not at all.
        CheckHeld(fileName_, ft, s);
        for (const auto& [k, value] : entries) {
            CheckHeld(fileName_, ft, k);
            CheckHeld(fileName_, ft, value);
        }
        bool changed = false;
        for (const auto& [k, value] : entries)
            changed = SetValue(ft.lines, s, k, value) || changed;
        return changed;
    });
}

// Lets a caller learn beforehand what WriteStrings would refuse. For a missing file the answer is
// for Windows-1252, the encoding it would be created in.
QString TIniFile::UnstorableChars(const QString& text) const
{
    const FileText ft = Load(fileName_);
    return Unheld(ft.encoding, text);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString text = TrimBlanks(ReadString(section, ident, QString()));
    // Turns the C form of a hexadecimal number into the '$' form before conversion: "0x1F" becomes
    // "$1F".
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        text = u'$' + text.mid(2);
    return StrToIntDef(text, defaultValue);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

// A nonzero number counts as true, not just the 1 that WriteBool stores.
bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Parses with the process-wide FormatSettings, whose decimal separator starts as a comma.
// WriteFloat uses the same settings, so both sides must run under the same conventions.
double TIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const
{
    const QString text = ReadString(section, ident, QString());
    double v = 0;
    return (!text.isEmpty() && TryStrToFloat(TrimBlanks(text), v)) ? v : defaultValue;
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

void TIniFile::ReadSections(QStringList& strings) const
{
    strings.clear();
    QString name;
    for (const QString& line : Load(fileName_).lines) {
        // Sections repeated in the file are listed once, in the spelling of the first; a header
        // without a name is left out.
        if (ParseHeader(line, name) && !name.isEmpty() && !strings.contains(name, Qt::CaseInsensitive))
            strings << name;
    }
}

// Merges the keys of repeated sections, in file order. The list is cleared first, so it ends up
// empty when the section or file is missing.
void TIniFile::ReadSection(const QString& section, QStringList& strings) const
{
    strings.clear();
    const Lines lines = Load(fileName_).lines;
    QString key, value;
    for (const auto& [begin, end] : SectionRanges(lines, TrimBlanks(section))) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (ParseEntry(lines[i], key, value) && !strings.contains(key, Qt::CaseInsensitive))
                strings << key;
        }
    }
}

void TIniFile::ReadSectionValues(const QString& section, QStringList& strings) const
{
    strings.clear();
    const Lines lines = Load(fileName_).lines;
    // Keys are tracked apart because strings holds whole "key=value" texts. Keeping the first of
    // each key matches what ReadString returns.
    QStringList keys;
    QString key, value;
    for (const auto& [begin, end] : SectionRanges(lines, TrimBlanks(section))) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (ParseEntry(lines[i], key, value) && !keys.contains(key, Qt::CaseInsensitive)) {
                keys << key;
                strings << key + u'=' + value;
            }
        }
    }
}

// A header with no entries below it counts as not existing.
bool TIniFile::SectionExists(const QString& section) const
{
    QStringList keys;
    ReadSection(section, keys);
    return !keys.isEmpty();
}

// True also for a key with an empty value, which ReadString alone cannot tell from a missing one
// when the default is empty.
bool TIniFile::ValueExists(const QString& section, const QString& ident) const
{
    const QString s = TrimBlanks(section), k = TrimBlanks(ident);
    return !s.isEmpty() && !k.isEmpty() && Lookup(Load(fileName_).lines, s, k).has_value();
}

void TIniFile::EraseSection(const QString& section)
{
    const QString s = TrimBlanks(section);
    if (s.isEmpty())
        return;
    // False here means that erasing from a missing file does not create it.
    Modify(fileName_, secret_, false, [&](FileText& ft) {
        Lines& lines = ft.lines;
        const auto ranges = SectionRanges(lines, s);
        // Removes each section of that name, with its comments and blank lines up to the next
        // header. Going from last to first keeps the earlier ranges' indices valid.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->first),
                        lines.begin() + static_cast<std::ptrdiff_t>(it->second));
        return !ranges.empty();
    });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const QString s = TrimBlanks(section), k = TrimBlanks(ident);
    if (s.isEmpty() || k.isEmpty())
        return;
    // Deletes each occurrence of the key; if only the first went, a later duplicate would become
    // the value that is read.
    Modify(fileName_, secret_, false, [&](FileText& ft) {
        Lines& lines = ft.lines;
        bool changed = false;
        const auto ranges = SectionRanges(lines, s);
        QString key, value;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            // Runs backwards so an erased line does not shift those still to visit, and stops
            // before the header: for range [0,3) it visits 2, then 1.
            for (std::size_t i = it->second; i-- > it->first + 1;) {
                if (ParseEntry(lines[i], key, value) && SameName(key, k)) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                    changed = true;
                }
            }
        }
        return changed;
    });
}
