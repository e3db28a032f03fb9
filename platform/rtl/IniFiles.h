// Ini files with Windows profile semantics (TIniFile).
#pragma once
#include "platform/rtl/Exception.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

ZEQ_DECLARE_EXCEPTION(EIniFileException, Exception)

// An ini file with the Windows profile semantics: sections and keys case-insensitive
// (the first spelling is kept), values byte-exact, comments kept, CR LF line ends. The
// file is Windows-1252 text, or UTF-8 / UTF-16 (either order) when it starts with that
// byte-order mark; it is written back in its own encoding, and a text the encoding cannot
// hold is refused (EIniFileException), never stored as '?'. Every read looks at the file
// as it is now; every write replaces the whole file at once (temporary file in the same
// folder, then rename, keeping owner and mode), so readers never see half a file, and
// removes the temporary files of writes that were killed. A file we may write but not
// replace keeping its owner (or in a folder we may not write in) is rewritten in place.
// A read-only file (not writable for us, or without any write bit) is refused. A missing
// file reads as empty; a write creates it, but not missing folders (EIniFileException).
class TIniFile
{
public:
    // A secret file is written with mode 0600 (created so, and tightened on rewrite).
    explicit TIniFile(const QString& fileName, bool secret = false);
    TIniFile(const TIniFile& o) : fileName_(o.fileName_), secret_(o.secret_) {} // shares no alive token
    TIniFile& operator=(const TIniFile& o)
    {
        fileName_ = o.fileName_;
        secret_ = o.secret_;
        return *this;
    }
    // Expires when this object is freed (script handles hold it).
    std::weak_ptr<void> AliveToken() const
    {
        if (!alive_)
            alive_ = std::make_shared<int>(0);
        return alive_;
    }

    const QString& FileName() const { return fileName_; }
    bool Secret() const { return secret_; }
    void SetSecret(bool secret) { secret_ = secret; }

    // Whether the file exists and can be read now; false with the reason (Portuguese) when
    // it is missing or unreadable, where the reads give their defaults.
    bool CanRead(QString* reason = nullptr) const;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // Section and key names must be non-empty and free of line breaks ('=' and a leading
    // ';' or '[' are refused in keys, ']' in sections); values free of line breaks.
    // EIniFileException otherwise, or when the file cannot be written.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Several keys of one section in one replacement of the file: all of them or none.
    void WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values);
    // The characters of text that the file's encoding (Windows-1252 for a file not yet
    // made) cannot hold, each once; empty when it can hold all of it.
    QString UnstorableChars(const QString& text) const;
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const; // decimal, "$"/"0x" hex
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const; // "0" false, other numbers true
    void WriteBool(const QString& section, const QString& ident, bool value);             // "1" / "0"
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const; // process FormatSettings
    void WriteFloat(const QString& section, const QString& ident, double value);

    void ReadSections(QStringList& strings) const;                              // file order
    void ReadSection(const QString& section, QStringList& strings) const;       // key names, file order
    void ReadSectionValues(const QString& section, QStringList& strings) const; // "key=value"
    bool SectionExists(const QString& section) const; // true when the section has a key
    bool ValueExists(const QString& section, const QString& ident) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    void UpdateFile() {} // every write is already in the file

private:
    QString fileName_;
    bool secret_ = false;
    mutable std::shared_ptr<int> alive_;
};
