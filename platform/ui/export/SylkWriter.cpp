/*
 * Writes a grid snapshot as SYLK text records, one per line. TSylk walks the rows once and gathers
 * three buffers: the head with the number pictures, the column widths, and the body with the
 * cells. A picture may first turn up in the middle of the walk, when a detail block brings new
 * columns, yet it has to stand before the cells; that is why nothing reaches the disk until the
 * walk is over. Row numbers come from row_, which is raised once for each row written.
 */
#include "platform/ui/export/SylkWriter.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/os/AsideFile.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/export/XlsWriter.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Field text: ";" is the field separator and is doubled; a line break inside a cell is the
// format's escape sequence.
QString Escaped(QString text)
{
    // The separator is doubled first, and CR LF becomes a single LF before lone CRs are turned, or
    // one Windows line break would come out as two.
    text.replace(u';', QStringLiteral(";;"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QStringLiteral("\x1B :"));
    return text;
}

// Quotes are doubled inside and one pair is put around the result: say "x" becomes "say ""x""".
// The quotes are what keeps a text such as =A1 from being read as an expression.
QString StringConstant(const QString& text)
{
    QString q = Escaped(text);
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString NumberText(double v)
{
    // The shortest digits that read back as the same double, always with a "." whatever the
    // locale: 0.1 stays 0.1.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Infinities and NaN have no numeric form in the file, so they count as non-numbers and the caller
// writes their text.
bool IsFiniteNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

class TSylk
{
public:
    TSylk(const TGridSnapshot& s, const QString& path) : s_(s), path_(path) {}

    void Write()
    {
        // Pictures are declared before the cells: cells are kept until the walk is over.
        Head(QStringLiteral("ID;PZEQ;N;E"));
        // Must be the first picture asked for: Cell takes id 0 to mean that no format record is
        // needed.
        Picture(QString()); // 0: General
        main_ = Pictures(s_.Columns);
        for (size_t c = 0; c < s_.Columns.size(); ++c) {
            // Seven units of Width make one character: a Width of 70 gives 10. The result is kept
            // within 1 to 255.
            const int chars = std::clamp(static_cast<int>(std::lround(s_.Columns[c].Width / 7.0)), 1, 255);
            widths_ += AnsiFromString(QStringLiteral("F;W%1 %1 %2\r\n").arg(c + 1).arg(chars));
        }
        if (!s_.Title.isEmpty()) {
            ++row_;
            Text(0, s_.Title);
        }
        // Rows count from 1 in the file and row_ starts at 0, so it is raised before a row is
        // written. With a title the captions land on row 2, otherwise on row 1.
        ++row_;
        for (size_t c = 0; c < s_.Columns.size(); ++c)
            Text(static_cast<int>(c), s_.Columns[c].Caption);
        s_.ForEachRow([this](const TSnapshotRow& row) {
            Row(row);
            return true;
        });
        // The end record goes into body_, so body_ has to be written last.
        Line(QStringLiteral("E"));
        // The file is made only now that its text is whole.
        TAsideFile file(path_);
        for (const QByteArray* part : {&head_, &widths_, &body_})
            if (file.File().write(*part) != part->size())
                throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path_, file.Error()));
        // Reached only when all three parts were written in full; a short write throws before it.
        file.Commit();
    }

private:
    struct TPictures
    {
        std::vector<int> Number, Date;
    };

    void Head(const QString& text) { head_ += AnsiFromString(text) + "\r\n"; }
    void Line(const QString& text) { body_ += AnsiFromString(text) + "\r\n"; }

    // Gives the id of a format, declaring it on first use. Ids are not written in the P records: a
    // picture's number is its position among them, so the map size before insertion must match the
    // count of P lines in head_.
    int Picture(const QString& format)
    {
        const QString code = format.isEmpty() ? QStringLiteral("General") : format;
        auto it = pictures_.find(code);
        if (it != pictures_.end())
            return it->second;
        const int id = static_cast<int>(pictures_.size());
        pictures_.emplace(code, id);
        Head(QStringLiteral("P;P") + Escaped(code));
        return id;
    }

    // Both pictures are made for each column, since only the cell's value decides later which
    // applies. With DataOnly numbers get General, while dates keep a format made without the
    // display format, or they would show as bare day numbers.
    TPictures Pictures(const std::vector<TSnapshotColumn>& columns)
    {
        TPictures p;
        for (const TSnapshotColumn& c : columns) {
            TSnapshotColumn plain = c;
            plain.DisplayFormat.clear();
            const TSnapshotColumn& shown = s_.Options.DataOnly ? plain : c;
            p.Number.push_back(Picture(s_.Options.DataOnly ? QString() : SpreadsheetFormat(c, false)));
            p.Date.push_back(Picture(SpreadsheetFormat(shown, true)));
        }
        return p;
    }

    // A cell of the current row (columns from 0).
    void Cell(int col, const QString& value, int picture = -1)
    {
        // Picture 0 (General) and the default -1 need no format record.
        if (picture > 0)
            Line(QStringLiteral("F;P%1;Y%2;X%3").arg(picture).arg(row_).arg(col + 1));
        // The value is filled in last, so a "%1" inside a cell's text is not taken for a
        // placeholder.
        Line(QStringLiteral("C;Y%1;X%2;K%3").arg(row_).arg(col + 1).arg(value));
    }

    void Text(int col, const QString& text)
    {
        if (!text.isEmpty())
            Cell(col, StringConstant(text));
    }

    // Column i of the list goes to sheet column shift + i. The shorter of the two lists sets the
    // end, so a row with missing or surplus cells is harmless.
    void Cells(const TSnapshotRow& row, const std::vector<TSnapshotColumn>& columns, const TPictures& pictures, int shift)
    {
        for (size_t i = 0; i < row.Cells.size() && i < columns.size(); ++i) {
            const TSnapshotCell& cell = row.Cells[i];
            double value = 0;
            bool date = false;
            const int col = shift + static_cast<int>(i);
            if (SpreadsheetValue(cell, columns[i], s_.Options.DataOnly, value, date))
                Cell(col, NumberText(value), date ? pictures.Date[i] : pictures.Number[i]);
            else
                Text(col, s_.Options.DataOnly ? RawText(cell, columns[i]) : cell.Text);
        }
    }

    void Row(const TSnapshotRow& row)
    {
        const int shift = std::max(row.Level, 0);
        switch (row.Kind) {
        case srGroup:
            // Leaving before row_ is raised keeps skipped rows from making gaps in the numbering.
            if (s_.Options.DataOnly)
                return;
            ++row_;
            // Two spaces per level stand for the outline: level 2 puts four before the text.
            Text(0, QString(shift * 2, u' ') + row.Text);
            break;
        case srData:
            ++row_;
            Cells(row, s_.Columns, main_, 0);
            break;
        case srFooter:
            if (s_.Options.DataOnly)
                return;
            ++row_;
            // Numbers in the general picture: the column's own may not fit a count under it.
            for (size_t i = 0; i < row.Cells.size() && i < s_.Columns.size(); ++i) {
                const TSnapshotCell& cell = row.Cells[i];
                if (IsFiniteNumber(cell.Value))
                    Cell(static_cast<int>(i), NumberText(cell.Value.toDouble()));
                else
                    Text(static_cast<int>(i), cell.Text);
            }
            break;
        case srDetailHeader:
            if (!row.DetailColumns)
                return;
            ++row_;
            for (size_t c = 0; c < row.DetailColumns->size(); ++c)
                Text(shift + static_cast<int>(c), (*row.DetailColumns)[c].Caption);
            break;
        case srDetail: {
            if (!row.DetailColumns)
                return;
            ++row_;
            // Keyed by the address of the column list, so rows of one list share pictures and
            // declare them once. An address must stand for the same list during the whole walk.
            auto it = details_.find(row.DetailColumns);
            if (it == details_.end())
                it = details_.emplace(row.DetailColumns, Pictures(*row.DetailColumns)).first;
            Cells(row, *row.DetailColumns, it->second, shift);
            break;
        }
        }
    }

    const TGridSnapshot& s_;
    QString path_;
    std::map<QString, int> pictures_;
    TPictures main_;
    std::map<const std::vector<TSnapshotColumn>*, TPictures> details_;
    QByteArray head_, widths_, body_;
    int row_ = 0;
};

} // namespace

void WriteGridSylk(const TGridSnapshot& snapshot, const QString& path)
{
    TSylk(snapshot, path).Write();
}
