#pragma once
// A compound file (version 3, 512-byte sectors) whose root storage holds named streams: the
// container of the 97-2003 workbook. Streams shorter than 4096 bytes live in the mini stream;
// the FAT grows past the header's 109 entries through DIFAT sectors.
#include <QByteArray>
#include <QString>
#include <vector>

class TCompoundFile
{
public:
    // A stream's bytes may come in pieces, so a large stream is never joined into one buffer.
    // Names are at most 31 characters and unique without letter case.
    void AddStream(const QString& name, std::vector<QByteArray> pieces);
    // Written to a file aside and renamed over path when complete; throws EInOutError.
    void Save(const QString& path) const;
    // The whole file in memory.
    QByteArray ToBytes() const;

private:
    struct TStream
    {
        QString Name;
        std::vector<QByteArray> Pieces;
        qint64 Size = 0;
    };
    template <typename Sink> void Write(Sink& sink) const;

    std::vector<TStream> streams_;
};
