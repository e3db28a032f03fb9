// Ini files read once into memory and written back on UpdateFile (TMemIniFile).
#pragma once
#include "platform/rtl/IniFiles.h"

#include <memory>
#include <utility>
#include <vector>

// The ini file's sections and keys held in memory: read from the file when made, changed
// only in memory, written back by UpdateFile (through TIniFile, so the file keeps its
// encoding and is replaced at once). Names case-insensitive, the first spelling kept.
class TMemIniFile
{
public:
    explicit TMemIniFile(const QString& fileName);
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);

    void ReadSections(QStringList& strings) const;
    void ReadSection(const QString& section, QStringList& strings) const;
    void ReadSectionValues(const QString& section, QStringList& strings) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    void UpdateFile();

    std::weak_ptr<void> AliveToken() const { return alive_; }

private:
    struct TSection
    {
        QString name;
        std::vector<std::pair<QString, QString>> keys;
    };
    const TSection* Find(const QString& section) const;
    TSection* Find(const QString& section);
    const QString* Value(const QString& section, const QString& ident) const;

    QString fileName_;
    std::vector<TSection> sections_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
