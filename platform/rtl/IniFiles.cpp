// TIniFile: parsing, lookup and whole-file replacement; updates within a process are serialised.
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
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

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s.at(b) == u' ' || s.at(b) == u'\t'))
        ++b;
    while (e > b && (s.at(e - 1) == u' ' || s.at(e - 1) == u'\t'))
        --e;
    return s.mid(b, e - b);
}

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
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    name = TrimBlanks(t.mid(1, close - 1));
    return true;
}

// "key=value": the key is trimmed, the value kept exactly as written.
bool ParseEntry(const QString& line, QString& key, QString& value)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = TrimBlanks(line.left(eq));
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

struct FileText
{
    bool exists = false;
    bool readable = true;
    Lines lines;
};

FileText Load(const QString& path)
{
    FileText ft;
    QFile f(path);
    if (!f.exists())
        return ft;
    ft.exists = true;
    if (!f.open(QIODevice::ReadOnly)) {
        ft.readable = false;
        return ft;
    }
    const QString text = AnsiToString(f.readAll());
    if (f.error() != QFileDevice::NoError) {
        ft.readable = false;
        return ft;
    }
    qsizetype start = 0;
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

// Replaces the file in one step: a crash leaves either the old or the new content.
void ReplaceFile(const QString& path, const QByteArray& data, bool secret)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.symLinkTarget(); // keep the link, replace what it points at
    const QFileInfo targetInfo(target);
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat st {};
    const bool existed = ::stat(nativeTarget.constData(), &st) == 0;

    int fd = -1;
    QByteArray nativeTemp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const QString temp = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
                             + QStringLiteral(".tmp") + QString::number(::getpid()) + u'_'
                             + QString::number(QRandomGenerator::global()->generate(), 36);
        nativeTemp = QFile::encodeName(temp);
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            WriteFailed(path);
    }
    if (fd < 0)
        WriteFailed(path);

    bool ok = true;
    if (secret)
        ok = ::fchmod(fd, 0600) == 0;
    else if (existed)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(nativeTemp.constData(), nativeTarget.constData()) == 0;
    if (!ok) {
        ::unlink(nativeTemp.constData());
        WriteFailed(path);
    }
}

void Save(const QString& path, const Lines& lines, bool secret)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    ReplaceFile(path, AnsiFromString(text), secret);
}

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

// Applies `change` to the file's lines and writes the result when it changed something.
template <typename Change>
void Modify(const QString& path, bool secret, bool createIfMissing, Change change)
{
    std::lock_guard lock(g_writeMutex);
    FileText ft = Load(path);
    if (ft.exists && !ft.readable)
        WriteFailed(path); // never replace a file we could not read
    const bool changed = change(ft.lines);
    if (changed || (!ft.exists && createIfMissing))
        Save(path, ft.lines, secret);
}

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

TIniFile::TIniFile(const QString& fileName, bool secret) : fileName_(fileName), secret_(secret) {}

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
    return Lookup(Load(fileName_).lines, s, k).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString s = TrimBlanks(section), k = TrimBlanks(ident);
    CheckNames(fileName_, s, k);
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw EIniFileException(QStringLiteral("Invalid value for \"%1\" in %2: line breaks cannot be stored").arg(k, fileName_));
    Modify(fileName_, secret_, true, [&](Lines& lines) {
        const auto ranges = SectionRanges(lines, s);
        QString key, old;
        for (const auto& [begin, end] : ranges) {
            for (std::size_t i = begin + 1; i < end; ++i) {
                if (ParseEntry(lines[i], key, old) && SameName(key, k)) {
                    const QString line = key + u'=' + value;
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
        if (!lines.empty() && !IsBlank(lines.back()))
            lines.emplace_back();
        lines.push_back(u'[' + s + u']');
        lines.push_back(line);
        return true;
    });
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    QString text = TrimBlanks(ReadString(section, ident, QString()));
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        text = u'$' + text.mid(2);
    return StrToIntDef(text, defaultValue);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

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
        if (ParseHeader(line, name) && !name.isEmpty() && !strings.contains(name, Qt::CaseInsensitive))
            strings << name;
    }
}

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

bool TIniFile::SectionExists(const QString& section) const
{
    QStringList keys;
    ReadSection(section, keys);
    return !keys.isEmpty();
}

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
    Modify(fileName_, secret_, false, [&](Lines& lines) {
        const auto ranges = SectionRanges(lines, s);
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
    Modify(fileName_, secret_, false, [&](Lines& lines) {
        bool changed = false;
        const auto ranges = SectionRanges(lines, s);
        QString key, value;
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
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
