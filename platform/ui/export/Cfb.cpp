/*
 * Lays out a compound file and sends it front to back to a sink, which is either a byte array or a
 * temporary file. AddStream collects named pieces with their total size; Write then gives each
 * part its sector numbers, fills the allocation tables from them and emits the parts in exactly
 * that order, since a sink can only append. Numbering, tables and output repeat the same size
 * tests, so a change to one of these loops must be made in the others too.
 */
#include "platform/ui/export/Cfb.h"

#include "platform/os/AsideFile.h"
#include "platform/rtl/Exception.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

namespace {

constexpr int kSector = 512;
constexpr int kMiniSector = 64;
constexpr qint64 kMiniCutoff = 4096;
constexpr int kEntriesPerFatSector = kSector / 4;
// The list starts at byte 76 of the header and fills it to the end: 76 + 109 * 4 = 512.
constexpr int kHeaderDifat = 109;
constexpr int kEntriesPerDifatSector = kEntriesPerFatSector - 1; // the last one links on
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
// Same value as kFreeSect, but it stands in directory links, not in allocation tables.
constexpr quint32 kNoStream = 0xFFFFFFFF;

// Rounds up for a >= 0: 513 over 512 gives 2, 512 gives 1, and 0 gives 0, so an empty part takes
// no sectors.
qint64 divUp(qint64 a, qint64 b) { return (a + b - 1) / b; }

void put16(char* p, quint16 v) { qToLittleEndian(v, p); }
void put32(char* p, quint32 v) { qToLittleEndian(v, p); }

// The order the directory's tree keeps siblings in: shorter names first, then by the
// upper-cased UTF-16 code units.
bool nameLess(const QString& a, const QString& b)
{
    // Length decides before any letter, so "Z" sorts ahead of "AA". Readers search the tree by
    // this rule, and a stream placed by another order might not be found.
    if (a.size() != b.size())
        return a.size() < b.size();
    const QString ua = a.toUpper(), ub = b.toUpper();
    return std::lexicographical_compare(ua.utf16(), ua.utf16() + ua.size(), ub.utf16(), ub.utf16() + ub.size());
}

struct TEntry
{
    QString Name;
    quint8 Type = 0; // 2 stream, 5 root
    quint8 Color = 1; // 0 red, 1 black
    quint32 Left = kNoStream, Right = kNoStream, Child = kNoStream;
    // An empty stream keeps these two defaults: no chain and size zero.
    quint32 Start = kEndOfChain;
    quint64 Size = 0;
};

// One 128-byte directory record, four to a sector. The name has the first 64 bytes, enough for
// AddStream's 31 units and a zero terminator; a longer name would run into the length field at 64.
QByteArray encodeEntry(const TEntry& e)
{
    QByteArray out(128, '\0');
    char* p = out.data();
    // Zero is a real entry number, the root's, so an unused record must still say "none" in its
    // three links.
    if (e.Type == 0) {
        put32(p + 68, kNoStream);
        put32(p + 72, kNoStream);
        put32(p + 76, kNoStream);
        return out;
    }
    for (int i = 0; i < e.Name.size(); ++i)
        put16(p + 2 * i, e.Name.at(i).unicode());
    // Length in bytes with the terminator: a name of 4 units gives 2 * (4 + 1) = 10.
    put16(p + 64, static_cast<quint16>(2 * (e.Name.size() + 1)));
    p[66] = static_cast<char>(e.Type);
    p[67] = static_cast<char>(e.Color);
    put32(p + 68, e.Left);
    put32(p + 72, e.Right);
    put32(p + 76, e.Child);
    put32(p + 116, e.Start);
    put32(p + 120, static_cast<quint32>(e.Size));
    put32(p + 124, static_cast<quint32>(e.Size >> 32));
    return out;
}

// A balanced tree over ids (sorted); the nodes of the deepest level are red when the tree is
// not perfect, so every path holds the same number of black nodes.
quint32 buildTree(std::vector<TEntry>& entries, const std::vector<quint32>& ids, int lo, int hi, int depth, int redDepth)
{
    if (lo > hi)
        return kNoStream;
    // Takes the upper middle: of positions 0 to 3 it picks 2 as the top, then 1 and 3 below it,
    // and 0 at depth 2.
    const int mid = (lo + hi + 1) / 2;
    // The reference outlives the recursive calls because entries is never resized here.
    TEntry& node = entries[ids[mid]];
    // The top node stays black even when redDepth is 0, which is the case of a single stream.
    node.Color = (depth == redDepth && depth > 0) ? 0 : 1;
    node.Left = buildTree(entries, ids, lo, mid - 1, depth + 1, redDepth);
    node.Right = buildTree(entries, ids, mid + 1, hi, depth + 1, redDepth);
    return ids[mid];
}

// Write is a template, so a sink needs no base class, just a write(data, size) that appends.
struct TByteSink
{
    QByteArray& out;
    void write(const char* data, qint64 size) { out.append(data, size); }
};

struct TFileSink
{
    TAsideFile& file;
    const QString& path;
    void write(const char* data, qint64 size)
    {
        // A short write, as on a full disk, counts as failure; going on would shift every later
        // sector.
        if (file.File().write(data, size) != size)
            throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path, file.Error()));
    }
};

template <typename Sink> void pad(Sink& sink, qint64 written, int unit)
{
    static const char zeros[kSector] = {};
    // The outer remainder turns a full unit into nothing: 100 bytes in units of 64 need 28 zeros,
    // 128 bytes need 0. The unit may not exceed kSector, the size of the zero block.
    const qint64 rest = (unit - written % unit) % unit;
    if (rest)
        sink.write(zeros, rest);
}

} // namespace

void TCompoundFile::AddStream(const QString& name, std::vector<QByteArray> pieces)
{
    // Checks come before the push, so a refused stream leaves the collection as it was.
    if (name.isEmpty() || name.size() > 31)
        throw EArgumentException(QStringLiteral("Nome de stream inválido: \"%1\"").arg(name));
    for (const TStream& s : streams_)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            throw EArgumentException(QStringLiteral("Stream repetido: \"%1\"").arg(name));
    TStream s;
    s.Name = name;
    // Computed before the pieces are moved away. Write trusts this total for sector counts and
    // padding, so it must equal the sum of the pieces.
    s.Size = std::accumulate(pieces.begin(), pieces.end(), qint64(0),
                             [](qint64 n, const QByteArray& b) { return n + b.size(); });
    if (s.Size > 0xFFFFFFFFLL)
        throw EArgumentException(QStringLiteral("Stream grande demais: \"%1\"").arg(name));
    s.Pieces = std::move(pieces);
    streams_.push_back(std::move(s));
}

template <typename Sink> void TCompoundFile::Write(Sink& sink) const
{
    // Sector layout: big streams, the mini stream, the mini FAT, the directory, the FAT, DIFAT.
    std::vector<TEntry> entries(1 + streams_.size());
    entries[0].Name = QStringLiteral("Root Entry");
    entries[0].Type = 5;
    // Sector numbers start after the header, so sector n lies at byte 512 * (n + 1). With streams
    // of 5000 and 100 bytes, the first takes sectors 0 to 9, the mini stream 10, the mini FAT 11,
    // the directory 12 and the FAT 13.
    quint32 next = 0;
    qint64 miniBytes = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        const TStream& s = streams_[i];
        TEntry& e = entries[i + 1];
        e.Name = s.Name;
        e.Type = 2;
        e.Size = static_cast<quint64>(s.Size);
        if (s.Size == 0)
            continue;
        if (s.Size >= kMiniCutoff) {
            e.Start = next;
            next += static_cast<quint32>(divUp(s.Size, kSector));
        } else {
            // Counted in 64-byte units within the mini stream, not in file sectors. A 100-byte
            // stream takes two units, so the next small one starts 128 bytes further on.
            e.Start = static_cast<quint32>(miniBytes / kMiniSector);
            miniBytes += divUp(s.Size, kMiniSector) * kMiniSector;
        }
    }
    const quint32 miniStart = next;
    const quint32 miniSectors = static_cast<quint32>(divUp(miniBytes, kSector));
    next += miniSectors;
    const quint32 miniCount = static_cast<quint32>(miniBytes / kMiniSector);
    const quint32 miniFatStart = next;
    const quint32 miniFatSectors = static_cast<quint32>(divUp(miniCount, kEntriesPerFatSector));
    next += miniFatSectors;
    const quint32 dirStart = next;
    const quint32 dirSectors = static_cast<quint32>(divUp(static_cast<qint64>(entries.size()), kSector / 128));
    next += dirSectors;
    quint32 fatSectors = 0, difatSectors = 0;
    // The tables must also describe their own sectors, so the counts are repeated until they
    // settle. With next = 128 the first pass gives 1 FAT sector, the second sees 129 sectors and
    // gives 2, and the third confirms 2.
    for (;;) {
        const quint32 fat = static_cast<quint32>(divUp(next + fatSectors + difatSectors, kEntriesPerFatSector));
        const quint32 difat = fat > kHeaderDifat ? static_cast<quint32>(divUp(fat - kHeaderDifat, kEntriesPerDifatSector)) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const quint32 fatStart = next;
    const quint32 difatStart = fatStart + fatSectors;

    // The root entry doubles as the locator of the mini stream; without small streams it keeps no
    // chain and size zero.
    if (miniBytes) {
        entries[0].Start = miniStart;
        entries[0].Size = static_cast<quint64>(miniBytes);
    }
    std::vector<quint32> ids(streams_.size());
    // Ids are entry indexes and start at 1 because entry 0 is the root.
    std::iota(ids.begin(), ids.end(), 1u);
    std::sort(ids.begin(), ids.end(), [&](quint32 a, quint32 b) { return nameLess(entries[a].Name, entries[b].Name); });
    if (!ids.empty()) {
        int redDepth = 0;
        // Finds the depth of the lowest level: 3 ids give 1, 4 ids give 2.
        while ((size_t(2) << redDepth) - 1 < ids.size())
            ++redDepth;
        entries[0].Child = buildTree(entries, ids, 0, static_cast<int>(ids.size()) - 1, 0, redDepth);
    }

    std::vector<quint32> fat(static_cast<size_t>(fatSectors) * kEntriesPerFatSector, kFreeSect);
    // Links a run of consecutive sectors, each to the next and the last to the end mark. A count
    // of 0 writes nothing, so absent parts need no test.
    auto chain = [&fat](quint32 start, quint32 count) {
        for (quint32 i = 0; i < count; ++i)
            fat[start + i] = i + 1 < count ? start + i + 1 : kEndOfChain;
    };
    std::vector<quint32> miniFat(static_cast<size_t>(miniFatSectors) * kEntriesPerFatSector, kFreeSect);
    for (size_t i = 0; i < streams_.size(); ++i) {
        const TStream& s = streams_[i];
        if (s.Size == 0)
            continue;
        const quint32 start = entries[i + 1].Start;
        if (s.Size >= kMiniCutoff) {
            chain(start, static_cast<quint32>(divUp(s.Size, kSector)));
        } else {
            const quint32 count = static_cast<quint32>(divUp(s.Size, kMiniSector));
            for (quint32 k = 0; k < count; ++k)
                miniFat[start + k] = k + 1 < count ? start + k + 1 : kEndOfChain;
        }
    }
    chain(miniStart, miniSectors);
    chain(miniFatStart, miniFatSectors);
    chain(dirStart, dirSectors);
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

    // Header.
    char header[kSector];
    // Fields not set below must be zero, and a local array starts with undefined contents.
    std::memset(header, 0, sizeof header);
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header, signature, 8);
    put16(header + 24, 0x003E);
    put16(header + 26, 0x0003);
    put16(header + 28, 0xFFFE);
    // Sector sizes are stored as powers of two, 2^9 = 512 and 2^6 = 64, so they must change
    // together with kSector and kMiniSector.
    put16(header + 30, 9);
    put16(header + 32, 6);
    put32(header + 44, fatSectors);
    put32(header + 48, dirStart);
    put32(header + 56, static_cast<quint32>(kMiniCutoff));
    put32(header + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    put32(header + 64, miniFatSectors);
    put32(header + 68, difatSectors ? difatStart : kEndOfChain);
    put32(header + 72, difatSectors);
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(header + 76 + 4 * i, static_cast<quint32>(i) < fatSectors ? fatStart + i : kFreeSect);
    sink.write(header, kSector);

    for (const TStream& s : streams_) {
        if (s.Size < kMiniCutoff)
            continue;
        for (const QByteArray& piece : s.Pieces)
            sink.write(piece.constData(), piece.size());
        pad(sink, s.Size, kSector);
    }
    for (const TStream& s : streams_) {
        if (s.Size == 0 || s.Size >= kMiniCutoff)
            continue;
        for (const QByteArray& piece : s.Pieces)
            sink.write(piece.constData(), piece.size());
        pad(sink, s.Size, kMiniSector);
    }
    // Each small stream was filled up to 64 bytes; this fills the whole mini stream to a sector,
    // for instance 128 bytes with 384 zeros.
    pad(sink, miniBytes, kSector);
    auto writeTable = [&sink](const std::vector<quint32>& table) {
        QByteArray bytes(static_cast<qsizetype>(table.size() * 4), '\0');
        for (size_t i = 0; i < table.size(); ++i)
            put32(bytes.data() + 4 * i, table[i]);
        sink.write(bytes.constData(), bytes.size());
    };
    writeTable(miniFat);
    QByteArray dir;
    for (const TEntry& e : entries)
        dir += encodeEntry(e);
    // The directory must fill its sectors: a root and two streams make 3 records, so one blank is
    // added.
    while (dir.size() < static_cast<qsizetype>(dirSectors) * kSector)
        dir += encodeEntry(TEntry{});
    sink.write(dir.constData(), dir.size());
    writeTable(fat);
    std::vector<quint32> difat(static_cast<size_t>(difatSectors) * kEntriesPerFatSector, kFreeSect);
    for (quint32 i = kHeaderDifat; i < fatSectors; ++i) {
        const quint32 k = i - kHeaderDifat;
        // Skips the last slot of each sector, which holds the link: FAT sector 109 goes to slot 0,
        // and number 236 (k = 127) to slot 128, not 127.
        difat[(k / kEntriesPerDifatSector) * kEntriesPerFatSector + k % kEntriesPerDifatSector] = fatStart + i;
    }
    for (quint32 d = 0; d < difatSectors; ++d)
        difat[d * kEntriesPerFatSector + kEntriesPerDifatSector] = d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain;
    writeTable(difat);
}

QByteArray TCompoundFile::ToBytes() const
{
    QByteArray out;
    TByteSink sink{out};
    Write(sink);
    return out;
}

void TCompoundFile::Save(const QString& path) const
{
    // Held by pointer because the file is created inside the try block but must live until Commit.
    std::unique_ptr<TAsideFile> file;
    try {
        file = std::make_unique<TAsideFile>(path);
    } catch (const Exception& e) {
        throw EInOutError(e.Message());
    }
    TFileSink sink{*file, path};
    // Left outside the try blocks since the sink already throws EInOutError. When it does, the
    // file is destroyed without Commit and the target stays untouched.
    Write(sink);
    try {
        file->Commit();
    } catch (const Exception& e) {
        throw EInOutError(e.Message());
    }
}
