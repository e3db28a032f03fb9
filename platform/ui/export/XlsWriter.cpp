/*
 * Builds an Excel 97-2003 workbook (BIFF8) and fills it from a grid snapshot. TXlsWorkbook knows
 * the binary format: AddStyle and AddSheet come first, AddRow appends to the last sheet, and
 * Stream joins the global records and the sheets into the pieces that Save puts in a compound
 * file. Cells refer to styles and shared strings by number, so those lists only grow. TGridXls
 * sits on top: it makes the styles per column, starts another sheet when one is full, and uses
 * SpreadsheetValue, as the SYLK writer does, to choose between value and text.
 */
#include "platform/ui/export/XlsWriter.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/Cfb.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Record ids.
enum : quint16 {
    rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rDATE1904 = 0x0022,
    rFONT = 0x0031, rFORMAT = 0x041E, rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085,
    rSST = 0x00FC, rCONTINUE = 0x003C, rEXTSST = 0x00FF, rCOLINFO = 0x007D,
    rDIMENSIONS = 0x0200, rROW = 0x0208, rLABELSST = 0x00FD, rNUMBER = 0x0203, rWINDOW2 = 0x023E
};

// The largest payload of one record, without its four header bytes.
constexpr int kMaxRecordData = 8224;
// Style id 0 is therefore XF 15, and style n is XF 15 + n.
constexpr int kFixedXfs = 16;   // 15 style records and the default cell record
// Lower numbers belong to the format's built-in number formats.
constexpr int kFirstCustomFormat = 164;
constexpr int kRowsPerBlock = 32;

// Appends numbers in little-endian order whatever the host's own order is. It holds only a
// reference, so the buffer must outlive it.
class TBytes
{
public:
    QByteArray& out;
    void u8(quint8 v) { out.append(static_cast<char>(v)); }
    void u16(quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); }
    void u32(quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); }
    void f64(double v) { char b[8]; qToLittleEndian(v, b); out.append(b, 8); }
};

// The length goes into 16 bits and nothing is split here: the data must already be within
// kMaxRecordData. Globals does the splitting for the string table.
void record(QByteArray& out, quint16 id, const QByteArray& data)
{
    TBytes b{out};
    b.u16(id);
    b.u16(static_cast<quint16>(data.size()));
    out += data;
}

// One character above 0xFF makes the whole string two bytes per character; "Preço" still fits in
// one byte each, "€" does not.
bool needsWide(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

// With wide false only the low byte of each character is kept, so the caller must have asked
// needsWide about the whole string, not just about this stretch.
void appendChars(QByteArray& out, const QChar* chars, int count, bool wide)
{
    TBytes b{out};
    for (int i = 0; i < count; ++i) {
        if (wide)
            b.u16(chars[i].unicode());
        else
            b.u8(static_cast<quint8>(chars[i].unicode()));
    }
}

// A string with an 8-bit length (font and sheet names) or a 16-bit one (format codes).
void unicodeString(QByteArray& out, const QString& s, bool longLength)
{
    // The length counts characters, not bytes. It is cut to the chosen field size, so callers keep
    // names within 255: sheet names have at most 31 characters.
    const bool wide = needsWide(s);
    TBytes b{out};
    if (longLength)
        b.u16(static_cast<quint16>(s.size()));
    else
        b.u8(static_cast<quint8>(s.size()));
    b.u8(wide ? 1 : 0);
    appendChars(out, s.constData(), static_cast<int>(s.size()), wide);
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    TBytes b{d};
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 globals, 0x0010 worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x00000006);
    return d;
}

QByteArray font(bool bold)
{
    QByteArray d;
    TBytes b{d};
    b.u16(200);         // 10 points, in twips
    b.u16(0);
    b.u16(0x7FFF);      // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(2);            // swiss family
    b.u8(0);
    b.u8(0);
    unicodeString(d, QStringLiteral("Arial"), false);
    return d;
}

// Cell records have 0x0001 in the third field: locked, with style record 0 as parent.
QByteArray xf(quint16 fontIndex, quint16 format, bool style, quint8 align, quint8 indent, quint8 used)
{
    QByteArray d;
    TBytes b{d};
    b.u16(fontIndex);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001); // locked; style records have no parent
    b.u8(static_cast<quint8>(align | (2 << 4))); // vertical: bottom
    b.u8(0);
    b.u8(indent);
    b.u8(used);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);      // pattern colours: automatic
    return d;
}

// Excel refuses these characters, an apostrophe at either end, an empty name and more than 31
// characters. "'Q1/Q2'" becomes "Q1_Q2", and a name with nothing left becomes "Dados".
QString sheetName(QString name)
{
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Dados");
    return name.left(31);
}

} // namespace

TXlsWorkbook::TXlsWorkbook()
{
    // The key AddStyle builds for a plain style, so asking for one gives id 0 and not a second
    // record.
    styleIds_.insert(QStringLiteral("0|0|0|"), 0);
    xfs_.push_back(TXf{}); // the default cell record
}

// Equal styles share one id, so it can be called for every row without filling the table. The
// indent is clamped before the key is made: levels 15 and 20 end up as the same style.
int TXlsWorkbook::AddStyle(const TXlsStyle& style)
{
    const int indent = std::clamp(style.Indent, 0, 15);
    // The format comes last, so a "|" or "%" inside it can neither blur the key nor be taken for a
    // placeholder.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(int(style.Bold)).arg(int(style.Align)).arg(indent).arg(style.NumberFormat);
    if (auto it = styleIds_.constFind(key); it != styleIds_.constEnd())
        return it.value();
    TXf x;
    // An index into the font records Globals writes: 0 regular, 1 bold.
    x.Font = style.Bold ? 1 : 0;
    x.Align = static_cast<quint8>(style.Align);
    x.Indent = static_cast<quint8>(indent);
    if (!style.NumberFormat.isEmpty()) {
        auto f = std::find(formats_.begin(), formats_.end(), style.NumberFormat);
        if (f == formats_.end())
            f = formats_.insert(formats_.end(), style.NumberFormat.left(255));
        // The number follows from the position in formats_: the first format is 164, the second
        // 165. Globals numbers its FORMAT records the same way, so entries must not be moved or
        // removed.
        x.Format = static_cast<quint16>(kFirstCustomFormat + (f - formats_.begin()));
    }
    // Excel 97-2003 allows about 4000 cell formats. The check stops one short of 4000 XF records,
    // the 15 style records included.
    if (kFixedXfs + xfs_.size() >= 4000)
        throw EArgumentException(QStringLiteral("Estilos demais na planilha"));
    xfs_.push_back(x);
    const int id = static_cast<int>(xfs_.size()) - 1;
    styleIds_.insert(key, id);
    return id;
}

// The new sheet becomes the one AddRow writes to; earlier sheets cannot be added to any more.
void TXlsWorkbook::AddSheet(const QString& name, const std::vector<int>& columnWidths)
{
    if (static_cast<int>(columnWidths.size()) > MaxColumns)
        throw EArgumentException(QStringLiteral("A planilha admite no máximo %1 colunas").arg(MaxColumns));
    // The last block of the sheet before is probably not full, so it is closed here.
    if (!sheets_.empty())
        FlushBlock(sheets_.back());
    QString base = sheetName(name), unique = base;
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(sheets_.begin(), sheets_.end(),
                                       [&](const TSheet& s) { return s.Name.compare(unique, Qt::CaseInsensitive) == 0; });
        if (!taken)
            break;
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is shortened so that name and suffix stay within 31 characters: with " (2)" at
        // most 27 of the base remain. Names are compared without case because Excel treats "Dados"
        // and "DADOS" as the same sheet.
        unique = base.left(31 - suffix.size()) + suffix;
    }
    TSheet sheet;
    sheet.Name = unique;
    sheet.Widths = columnWidths;
    sheets_.push_back(std::move(sheet));
}

// Rows of the current sheet only, blank ones included.
int TXlsWorkbook::RowCount() const
{
    return sheets_.empty() ? 0 : sheets_.back().Rows;
}

// Stores each distinct text once and returns its position in the table. The text is cut before the
// lookup, so texts that differ only past the limit share an entry.
quint32 TXlsWorkbook::StringIndex(const QString& text)
{
    // Counts every use, repeats too, because the table's header states both totals: cells "a",
    // "a", "b" make 3 references and 2 strings.
    ++stringRefs_;
    const QString s = text.left(MaxTextLength);
    if (auto it = stringIds_.constFind(s); it != stringIds_.constEnd())
        return it.value();
    const quint32 id = static_cast<quint32>(strings_.size());
    strings_.push_back(s);
    stringIds_.insert(s, id);
    return id;
}

// Appends one row to the last sheet, creating a sheet if there is none. The position in the vector
// is the column. Cells go to BlockCells and the row's own record to BlockRows; FlushBlock joins
// them later.
void TXlsWorkbook::AddRow(const std::vector<TXlsCell>& cells)
{
    if (sheets_.empty())
        AddSheet(QString());
    TSheet& sheet = sheets_.back();
    if (sheet.Rows >= MaxRows)
        throw EArgumentException(QStringLiteral("A planilha admite no máximo %1 linhas").arg(MaxRows));
    if (static_cast<int>(cells.size()) > MaxColumns)
        throw EArgumentException(QStringLiteral("A planilha admite no máximo %1 colunas").arg(MaxColumns));
    // Counted even when no cell gets written, so an empty row still leaves a blank line in the
    // sheet.
    const quint16 row = static_cast<quint16>(sheet.Rows++);
    int first = -1, last = -1;
    TBytes c{sheet.BlockCells};
    for (size_t col = 0; col < cells.size(); ++col) {
        const TXlsCell& cell = cells[col];
        // An empty text is an empty cell (readers stumble over empty shared strings).
        if (cell.Kind == TXlsCell::xcEmpty || (cell.Kind == TXlsCell::xcText && cell.Text.isEmpty()))
            continue;
        if (cell.Style < 0 || cell.Style >= static_cast<int>(xfs_.size()))
            throw EArgumentException(QStringLiteral("Estilo de célula inexistente: %1").arg(cell.Style));
        // From style id to position among the XF records, where 15 style records come before the
        // cell records.
        const quint16 xfIndex = static_cast<quint16>(kFixedXfs - 1 + cell.Style);
        if (cell.Kind == TXlsCell::xcText) {
            const quint32 sst = StringIndex(cell.Text);
            c.u16(rLABELSST);
            c.u16(10);
            c.u16(row);
            c.u16(static_cast<quint16>(col));
            c.u16(xfIndex);
            c.u32(sst);
        } else {
            c.u16(rNUMBER);
            c.u16(14);
            c.u16(row);
            c.u16(static_cast<quint16>(col));
            c.u16(xfIndex);
            c.f64(cell.Number);
        }
        if (first < 0)
            first = static_cast<int>(col);
        last = static_cast<int>(col);
    }
    // A row without cells gets no ROW record and does not widen the sheet's used range.
    if (first >= 0) {
        TBytes r{sheet.BlockRows};
        r.u16(rROW);
        r.u16(16);
        r.u16(row);
        r.u16(static_cast<quint16>(first));
        // The end column is exclusive: cells in columns 1 and 3 give 1 and 4.
        r.u16(static_cast<quint16>(last + 1));
        r.u16(0x00FF);  // default height
        r.u16(0);
        r.u16(0);
        r.u16(0x0100);
        r.u16(0x000F);
        if (sheet.FirstRow < 0)
            sheet.FirstRow = row;
        sheet.LastRow = row;
        sheet.FirstCol = std::min(sheet.FirstCol, first);
        sheet.LastCol = std::max(sheet.LastCol, last);
    }
    // Blocks cover 32 row numbers, so a row's record sits with its neighbours' cells.
    if (++sheet.BlockCount == kRowsPerBlock)
        FlushBlock(sheet);
}

// Moves the waiting block into the sheet's body, ROW records first and the cells after them. It
// does nothing for an empty block, so it can be called again at the end.
void TXlsWorkbook::FlushBlock(TSheet& sheet)
{
    // Reset even for a block of blank rows, or the next block would no longer start at a multiple
    // of 32.
    sheet.BlockCount = 0;
    if (sheet.BlockRows.isEmpty())
        return;
    QByteArray block = std::move(sheet.BlockRows);
    block += sheet.BlockCells;
    sheet.BlockRows.clear();
    sheet.BlockCells.clear();
    // Pieces of about 1 MB keep the number of buffers small without one huge buffer.
    if (!sheet.Body.empty() && sheet.Body.back().size() + block.size() <= (1 << 20))
        sheet.Body.back() += block;
    else
        sheet.Body.push_back(std::move(block));
}

// Holds the used range, which is known only when the last row is in; Stream therefore makes it at
// the end, although it comes before the rows in the file.
QByteArray TXlsWorkbook::SheetHead(const TSheet& sheet) const
{
    QByteArray out;
    record(out, rBOF, bof(0x0010));
    for (size_t col = 0; col < sheet.Widths.size(); ++col) {
        QByteArray d;
        TBytes b{d};
        // Widths are in 1/256 of a character, at seven units per character: 70 gives 2560. The
        // upper limit of 255 characters is 65280 and still fits 16 bits.
        const int width = std::clamp(static_cast<int>(std::lround(sheet.Widths[col] * 256.0 / 7.0)), 0, 255 * 256);
        b.u16(static_cast<quint16>(col));
        b.u16(static_cast<quint16>(col));
        b.u16(static_cast<quint16>(width));
        b.u16(kFixedXfs - 1);
        b.u16(0);
        b.u16(0);
        record(out, rCOLINFO, d);
    }
    QByteArray d;
    TBytes b{d};
    // FirstRow stays negative until a row with a cell comes; an empty sheet gets a range of zeros.
    const bool any = sheet.FirstRow >= 0;
    b.u32(any ? static_cast<quint32>(sheet.FirstRow) : 0);
    b.u32(any ? static_cast<quint32>(sheet.LastRow + 1) : 0);
    b.u16(any ? static_cast<quint16>(sheet.FirstCol) : 0);
    b.u16(any ? static_cast<quint16>(sheet.LastCol + 1) : 0);
    b.u16(0);
    record(out, rDIMENSIONS, d);
    return out;
}

// Builds everything before the first sheet. It needs the sizes of the sheets because each
// BOUNDSHEET record states where its sheet begins, and it must run after all rows are in, as
// styles and strings are complete only then.
QByteArray TXlsWorkbook::Globals(const std::vector<qint64>& sheetSizes, const std::vector<QByteArray>& sheetHeads) const
{
    QByteArray out;
    record(out, rBOF, bof(0x0005));
    {
        QByteArray d;
        TBytes b{d};
        b.u16(1200); // UTF-16
        record(out, rCODEPAGE, d);
    }
    {
        QByteArray d;
        TBytes b{d};
        b.u16(0);
        b.u16(0);
        b.u16(0x4000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(0x0258);
        record(out, rWINDOW1, d);
    }
    {
        QByteArray d;
        TBytes b{d};
        b.u16(0); // day numbers count from 1900
        record(out, rDATE1904, d);
    }
    // Font 1 is the bold one; index 4 does not exist in the format, so four records suffice.
    record(out, rFONT, font(false));
    record(out, rFONT, font(true));
    record(out, rFONT, font(false));
    record(out, rFONT, font(false));
    for (size_t i = 0; i < formats_.size(); ++i) {
        QByteArray d;
        TBytes b{d};
        b.u16(static_cast<quint16>(kFirstCustomFormat + i));
        unicodeString(d, formats_[i], true);
        record(out, rFORMAT, d);
    }
    record(out, rXF, xf(0, 0, true, 0, 0, 0x00));
    // Together with the one above this makes 15 style records; the number must match kFixedXfs -
    // 1, or the XF indexes in the cells point to the wrong style.
    for (int i = 1; i < kFixedXfs - 1; ++i)
        record(out, rXF, xf(0, 0, true, 0, 0, 0xF4));
    for (const TXf& x : xfs_) {
        // Marks which attributes the cell sets itself: 0x04 number format, 0x08 font, 0x10
        // alignment.
        const quint8 used = static_cast<quint8>((x.Format ? 0x04 : 0) | (x.Font ? 0x08 : 0) | (x.Align || x.Indent ? 0x10 : 0));
        record(out, rXF, xf(x.Font, x.Format, false, x.Align, x.Indent, used));
    }
    {
        QByteArray d;
        TBytes b{d};
        b.u16(0x8000); // built-in style "Normal" on XF 0
        b.u8(0);
        b.u8(0xFF);
        record(out, rSTYLE, d);
    }
    std::vector<qsizetype> offsetAt;
    for (const TSheet& s : sheets_) {
        QByteArray d;
        TBytes b{d};
        b.u32(0); // the sheet's position, filled in below
        b.u8(0);
        b.u8(0);
        unicodeString(d, s.Name, false);
        // Four bytes of record header come first, so this is where the payload, and with it the
        // position field, will lie once the record is appended.
        offsetAt.push_back(out.size() + 4);
        record(out, rBOUNDSHEET, d);
    }

    // The string table: records hold at most 8224 bytes; a string's header never splits, and
    // a string that does not fit goes on in a CONTINUE record that restates its character width.
    const quint32 bucket = std::max<quint32>(8, static_cast<quint32>(strings_.size() / 128 + 1));
    std::vector<std::pair<quint32, quint16>> buckets; // stream position, offset in its record
    std::vector<QByteArray> parts(1);
    // Where the SST record will start. Nothing may be appended to out before the parts are, or the
    // positions in buckets go wrong.
    qsizetype partsStart = out.size();
    qsizetype partsBefore = 0; // bytes of finished records (with their headers)
    {
        TBytes b{parts[0]};
        b.u32(stringRefs_);
        b.u32(static_cast<quint32>(strings_.size()));
    }
    // Closes the current part. Its four header bytes are counted although they are written only
    // later by record.
    auto newRecord = [&]() {
        partsBefore += 4 + parts.back().size();
        parts.emplace_back();
    };
    for (size_t i = 0; i < strings_.size(); ++i) {
        const QString& s = strings_[i];
        const bool wide = needsWide(s);
        const int charSize = wide ? 2 : 1;
        // Room is needed for the three header bytes and at least one character. A record opened
        // here starts with a new string, so it gets no width byte.
        if (parts.back().size() + 3 + (s.isEmpty() ? 0 : charSize) > kMaxRecordData)
            newRecord();
        // Notes the place of every bucket-th string for the index in EXTSST. The bucket grows with
        // the table, which keeps the index to 128 entries at most: 2000 strings give a bucket of
        // 16 and 125 entries.
        if (i % bucket == 0)
            buckets.emplace_back(static_cast<quint32>(partsStart + partsBefore + 4 + parts.back().size()),
                                 static_cast<quint16>(4 + parts.back().size()));
        {
            TBytes b{parts.back()};
            b.u16(static_cast<quint16>(s.size()));
            b.u8(wide ? 1 : 0);
        }
        int done = 0;
        while (done < s.size()) {
            // Counted in whole characters, so a wide character is never torn: one free byte gives
            // room 0. A first string of 10000 narrow characters starts after 8 + 3 bytes, puts
            // 8213 characters in the SST record and the other 1787 in a CONTINUE record.
            const int room = static_cast<int>((kMaxRecordData - parts.back().size()) / charSize);
            if (room <= 0) {
                newRecord();
                // The width byte that a continued string needs before its remaining characters.
                parts.back().append(static_cast<char>(wide ? 1 : 0));
                continue;
            }
            const int n = std::min(room, static_cast<int>(s.size()) - done);
            appendChars(parts.back(), s.constData() + done, n, wide);
            done += n;
        }
    }
    for (size_t i = 0; i < parts.size(); ++i)
        record(out, i == 0 ? rSST : rCONTINUE, parts[i]);
    {
        QByteArray d;
        TBytes b{d};
        b.u16(static_cast<quint16>(bucket));
        for (const auto& [pos, offset] : buckets) {
            b.u32(pos);
            b.u16(offset);
            b.u16(0);
        }
        record(out, rEXTSST, d);
    }
    record(out, rEOF, {});

    // The globals are complete and their size is final, so the sheets' positions can be filled in:
    // the first starts right after them, each next one after the head, body and tail of the one
    // before.
    qint64 position = out.size();
    for (size_t i = 0; i < sheets_.size(); ++i) {
        qToLittleEndian(static_cast<quint32>(position), out.data() + offsetAt[i]);
        position += sheetHeads[i].size() + sheetSizes[i];
    }
    return out;
}

// Returns the workbook as pieces to be written one after another. The order of work matters:
// blocks are closed first, then heads and sizes are made, and the globals last, though they stand
// first in the result.
std::vector<QByteArray> TXlsWorkbook::Stream()
{
    // Excel does not open a workbook without a sheet.
    if (sheets_.empty())
        AddSheet(QString());
    std::vector<qint64> sizes;
    std::vector<QByteArray> heads, tails;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        TSheet& s = sheets_[i];
        FlushBlock(s);
        heads.push_back(SheetHead(s));
        QByteArray tail;
        QByteArray d;
        TBytes b{d};
        b.u16(i == 0 ? 0x06B6 : 0x00B6); // grid lines, headers, zeros, outline symbols; the first shown
        b.u16(0);
        b.u16(0);
        b.u16(64);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        record(tail, rWINDOW2, d);
        record(tail, rEOF, {});
        tails.push_back(tail);
        // Body and tail only; Globals adds the size of the head itself.
        qint64 size = tail.size();
        for (const QByteArray& piece : s.Body)
            size += piece.size();
        sizes.push_back(size);
    }
    std::vector<QByteArray> pieces;
    pieces.push_back(Globals(sizes, heads));
    for (size_t i = 0; i < sheets_.size(); ++i) {
        pieces.push_back(heads[i]);
        pieces.insert(pieces.end(), sheets_[i].Body.begin(), sheets_[i].Body.end());
        pieces.push_back(tails[i]);
    }
    return pieces;
}

void TXlsWorkbook::Save(const QString& path)
{
    TCompoundFile file;
    file.AddStream(QStringLiteral("Workbook"), Stream());
    file.Save(path);
}

namespace {

// The date and time values of a cell as a day number from 30 December 1899 (time of day as the
// fraction); false for other values.
bool dayNumberOf(const QVariant& value, double& days, bool& timeOnly)
{
    timeOnly = value.typeId() == QMetaType::QTime;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        days = QDateTimeToDateTime(value.toDateTime());
        return value.toDateTime().isValid();
    case QMetaType::QDate:
        // Qt counts whole days, so 1 January 1900 gives 2.
        days = static_cast<double>(QDate(1899, 12, 30).daysTo(value.toDate()));
        return value.toDate().isValid();
    case QMetaType::QTime:
        // The fraction of a day: 06:00 gives 0.25.
        days = value.toTime().msecsSinceStartOfDay() / 86400000.0;
        return value.toTime().isValid();
    default:
        return false;
    }
}

// The spreadsheet's 1900 system counts a 29 February 1900 that never was, so its day numbers
// before March 1900 are one less; it has no days before 1900.
bool serialOfDay(double days, double& serial)
{
    // Day 2 is 1 January 1900, the first the spreadsheet can show. Earlier dates are refused and
    // end up as text.
    if (days < 2)
        return false;
    // 28 February 1900 is day 60 and becomes 59; 1 March is day 61 and stays 61, since the
    // invented 29 February takes number 60.
    serial = days < 61 ? days - 1 : days;
    return true;
}

// Booleans are not in the list, and NaN and infinities are refused; such values go out as text.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

TXlsAlign alignOf(TAlignment a)
{
    return a == taRightJustify ? xaRight : a == taCenter ? xaCenter : xaLeft;
}

// The styles of a column list, made once per list.
struct TColumnStyles
{
    // Style ids, all three indexed by column.
    std::vector<int> Text, Number, Date;
};

// Lays the snapshot out on sheets. The constructor makes the styles that do not depend on the
// rows; group and detail styles are added as the walk meets them, which works because the workbook
// writes its style records only on saving.
class TGridXls
{
public:
    // The column count is checked before any style is made, so a grid that is too wide fails at
    // once with a clear message.
    TGridXls(const TGridSnapshot& snapshot) : snapshot_(snapshot)
    {
        if (static_cast<int>(snapshot.Columns.size()) > TXlsWorkbook::MaxColumns)
            throw EArgumentException(QStringLiteral("A planilha admite no máximo %1 colunas").arg(TXlsWorkbook::MaxColumns));
        bold_ = book_.AddStyle({true, xaGeneral, 0, {}});
        main_ = StylesOf(snapshot.Columns);
        for (const TSnapshotColumn& c : snapshot.Columns) {
            widths_.push_back(c.Width);
            footer_.push_back(book_.AddStyle({true, alignOf(c.Alignment), 0, {}}));
        }
    }

    void Write(const QString& path)
    {
        NewSheet();
        snapshot_.ForEachRow([this](const TSnapshotRow& row) {
            Row(row);
            return true;
        });
        book_.Save(path);
    }

private:
    // Makes three styles per column because only the cell's value decides which one applies.
    // Columns with the same alignment and format get the same ids from AddStyle, so wide grids add
    // few records.
    TColumnStyles StylesOf(const std::vector<TSnapshotColumn>& columns)
    {
        TColumnStyles s;
        for (const TSnapshotColumn& c : columns) {
            const TXlsAlign align = alignOf(c.Alignment);
            // Values only: no display format; dates still need one to read as dates.
            TSnapshotColumn plain = c;
            plain.DisplayFormat.clear();
            const TSnapshotColumn& shown = snapshot_.Options.DataOnly ? plain : c;
            s.Text.push_back(book_.AddStyle({false, align, 0, {}}));
            s.Number.push_back(book_.AddStyle({false, align, 0, snapshot_.Options.DataOnly ? QString() : SpreadsheetFormat(c, false)}));
            s.Date.push_back(book_.AddStyle({false, align, 0, SpreadsheetFormat(shown, true)}));
        }
        return s;
    }

    // Looks the list up by address, so the rows of one detail block build their styles once. The
    // reference stays valid while other lists are added, as std::map does not move its entries.
    const TColumnStyles& DetailStyles(const std::vector<TSnapshotColumn>* columns)
    {
        auto it = details_.find(columns);
        if (it == details_.end())
            it = details_.emplace(columns, StylesOf(*columns)).first;
        return it->second;
    }

    // Starts a sheet with the captions on its first row. Following sheets pass the same title, and
    // AddSheet makes the name unique by adding a number.
    void NewSheet()
    {
        book_.AddSheet(snapshot_.Title, widths_);
        std::vector<TXlsCell> captions;
        for (const TSnapshotColumn& c : snapshot_.Columns)
            captions.push_back(TXlsCell::text(c.Caption, bold_));
        Add(captions);
    }

    // Moves on to another sheet when the current one is full. NewSheet calls back here for the
    // captions, but the new sheet has no rows yet, so this goes no deeper.
    void Add(const std::vector<TXlsCell>& cells)
    {
        if (book_.RowCount() >= TXlsWorkbook::MaxRows)
            NewSheet();
        book_.AddRow(cells);
    }

    // The column index i picks the style and must belong to the same list as column and styles.
    TXlsCell Cell(const TSnapshotCell& cell, const TSnapshotColumn& column, const TColumnStyles& styles, size_t i) const
    {
        double value = 0;
        bool date = false;
        if (SpreadsheetValue(cell, column, snapshot_.Options.DataOnly, value, date))
            return TXlsCell::number(value, date ? styles.Date[i] : styles.Number[i]);
        return TXlsCell::text(snapshot_.Options.DataOnly ? RawText(cell, column) : cell.Text, styles.Text[i]);
    }

    void Row(const TSnapshotRow& row)
    {
        std::vector<TXlsCell> cells;
        switch (row.Kind) {
        case srGroup:
            if (snapshot_.Options.DataOnly)
                return;
            // The level becomes the cell's indent, limited to 15 by AddStyle, which also returns
            // the same style for every group of one level.
            cells.push_back(TXlsCell::text(row.Text, book_.AddStyle({true, xaLeft, row.Level, {}})));
            break;
        case srData:
            for (size_t i = 0; i < row.Cells.size() && i < snapshot_.Columns.size(); ++i)
                cells.push_back(Cell(row.Cells[i], snapshot_.Columns[i], main_, i));
            break;
        case srFooter:
            if (snapshot_.Options.DataOnly)
                return;
            // Numbers in the general format: the column's own may not fit a count under it.
            for (size_t i = 0; i < row.Cells.size() && i < snapshot_.Columns.size(); ++i) {
                const TSnapshotCell& cell = row.Cells[i];
                cells.push_back(isNumber(cell.Value) ? TXlsCell::number(cell.Value.toDouble(), footer_[i])
                                                     : TXlsCell::text(cell.Text, footer_[i]));
            }
            break;
        case srDetailHeader:
        case srDetail: {
            if (!row.DetailColumns)
                return;
            const std::vector<TSnapshotColumn>& columns = *row.DetailColumns;
            const size_t shift = static_cast<size_t>(std::max(row.Level, 0));
            // The indent counts too: level 2 with 10 columns takes 12.
            if (shift + columns.size() > static_cast<size_t>(TXlsWorkbook::MaxColumns))
                throw EArgumentException(QStringLiteral("A planilha admite no máximo %1 colunas").arg(TXlsWorkbook::MaxColumns));
            // Leading cells that push the block to the right: at level 2 the first detail column
            // lands in the third sheet column.
            cells.resize(shift);
            if (row.Kind == srDetailHeader) {
                for (const TSnapshotColumn& c : columns)
                    cells.push_back(TXlsCell::text(c.Caption, bold_));
            } else {
                const TColumnStyles& styles = DetailStyles(row.DetailColumns);
                for (size_t i = 0; i < row.Cells.size() && i < columns.size(); ++i)
                    cells.push_back(Cell(row.Cells[i], columns[i], styles, i));
            }
            break;
        }
        }
        Add(cells);
    }

    const TGridSnapshot& snapshot_;
    TXlsWorkbook book_;
    int bold_ = 0;
    std::vector<int> widths_;
    std::vector<int> footer_; // bold, in the column's alignment
    TColumnStyles main_;
    std::map<const std::vector<TSnapshotColumn>*, TColumnStyles> details_;
};

} // namespace

// Decides whether a cell goes out as a number. On true, value holds the number and date says
// whether it needs a date format; on false the caller writes text and must not use either. With
// dataOnly the kind of column no longer matters, only the type of the stored value.
bool SpreadsheetValue(const TSnapshotCell& cell, const TSnapshotColumn& column, bool dataOnly, double& value, bool& date)
{
    const QVariant& v = cell.Value;
    date = false;
    // Codes of lookups, check boxes and masked fields are shown as their text.
    const bool numeric = column.Kind == gkText || column.Kind == gkCurrency || column.Kind == gkSpin || column.Kind == gkCalc;
    if ((numeric || dataOnly) && isNumber(v)) {
        value = v.toDouble();
        return true;
    }
    double days = 0;
    bool timeOnly = false;
    if ((column.Kind == gkDate || column.Kind == gkText || dataOnly) && dayNumberOf(v, days, timeOnly)) {
        date = true;
        // Only the time of day is kept, so a date-time of any day at 18:00 gives 0.75 in a time
        // column. This also spares pure times the check in serialOfDay, which would refuse them as
        // days before 1900.
        if (timeOnly || column.DateMode == gdTime) {
            value = days - std::floor(days);
            return true;
        }
        return serialOfDay(days, value);
    }
    return false;
}

void WriteGridXls(const TGridSnapshot& snapshot, const QString& path)
{
    TGridXls(snapshot).Write(path);
}
