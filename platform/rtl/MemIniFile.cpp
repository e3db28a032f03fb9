#include "platform/rtl/MemIniFile.h"
#include "platform/rtl/FormatSettings.h"

namespace {
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName)
{
    const TIniFile file(fileName);
    QStringList names;
    file.ReadSections(names);
    for (const QString& name : names) {
        TSection s{name, {}};
        QStringList lines;
        file.ReadSectionValues(name, lines);
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                s.keys.emplace_back(line.left(eq), line.mid(eq + 1));
        }
        sections_.push_back(std::move(s));
    }
}

const TMemIniFile::TSection* TMemIniFile::Find(const QString& section) const
{
    for (const TSection& s : sections_)
        if (same(s.name, section.trimmed()))
            return &s;
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::Find(const QString& section)
{
    return const_cast<TSection*>(std::as_const(*this).Find(section));
}

const QString* TMemIniFile::Value(const QString& section, const QString& ident) const
{
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->keys)
            if (same(k, ident.trimmed()))
                return &v;
    return nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const QString* v = Value(section, ident);
    return v ? *v : defaultValue;
}

void TMemIniFile::WriteString(const QString& sectionName, const QString& identName, const QString& value)
{
    // The names and values a file accepts, refused now rather than at UpdateFile.
    const QString section = sectionName.trimmed(), ident = identName.trimmed();
    auto hasBreak = [](const QString& t) { return t.contains(u'\n') || t.contains(u'\r'); };
    if (section.isEmpty() || hasBreak(section) || section.contains(u']') || ident.isEmpty() || hasBreak(ident) ||
        ident.contains(u'=') || ident.startsWith(u';') || ident.startsWith(u'['))
        throw EIniFileException(QStringLiteral("Invalid section or key name \"%1\" / \"%2\" for %3")
                                    .arg(section, ident, fileName_));
    if (hasBreak(value))
        throw EIniFileException(
            QStringLiteral("Invalid value for \"%1\" in %2: line breaks cannot be stored").arg(ident, fileName_));
    TSection* s = Find(section);
    if (!s) {
        sections_.push_back(TSection{section, {}});
        s = &sections_.back();
    }
    for (auto& [k, v] : s->keys)
        if (same(k, ident)) {
            v = value;
            return;
        }
    s->keys.emplace_back(ident, value);
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    // As TIniFile reads it: decimal, "$" or "0x" hex.
    const QString* v = Value(section, ident);
    if (!v)
        return defaultValue;
    QString text = v->trimmed();
    if (text.size() > 2 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X'))
        text = u'$' + text.mid(2);
    return StrToIntDef(text, defaultValue);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::ReadSections(QStringList& strings) const
{
    strings.clear();
    for (const TSection& s : sections_)
        strings << s.name;
}

void TMemIniFile::ReadSection(const QString& section, QStringList& strings) const
{
    strings.clear();
    if (const TSection* s = Find(section))
        for (const auto& kv : s->keys)
            strings << kv.first;
}

void TMemIniFile::ReadSectionValues(const QString& section, QStringList& strings) const
{
    strings.clear();
    if (const TSection* s = Find(section))
        for (const auto& [k, v] : s->keys)
            strings << k + u'=' + v;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    const TSection* s = Find(section);
    return s && !s->keys.empty();
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
    return Value(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString& section)
{
    std::erase_if(sections_, [&](const TSection& s) { return same(s.name, section.trimmed()); });
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (TSection* s = Find(section))
        std::erase_if(s->keys, [&](const auto& kv) { return same(kv.first, ident.trimmed()); });
}

void TMemIniFile::UpdateFile()
{
    TIniFile file(fileName_);
    QStringList names;
    file.ReadSections(names);
    for (const QString& name : names) {
        const TSection* mine = Find(name);
        if (!mine) {
            file.EraseSection(name);
            continue;
        }
        QStringList keys;
        file.ReadSection(name, keys);
        for (const QString& key : keys)
            if (!Value(name, key))
                file.DeleteKey(name, key);
    }
    for (const TSection& s : sections_)
        for (const auto& [k, v] : s.keys)
            if (!file.ValueExists(s.name, k) || file.ReadString(s.name, k, QString()) != v)
                file.WriteString(s.name, k, v);
}
