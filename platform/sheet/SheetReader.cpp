// The reader base, the format choice and the CSV reader.
#include "platform/sheet/SheetReader.h"

#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/Exception.h"
#include "platform/sheet/SheetReaderInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <new>

// Holds one sheet at a time as sparse rows and fills it through a Read that each format supplies.
// Open drops the old sheet and calls Read, which hands cells to Put. Put enforces the limits and
// keeps a row sorted by column, the order that Cell's binary search depends on. When Read fails,
// the partial sheet is cleared before the exception leaves. The CSV reader decodes the whole file
// on construction and parses that text in Read, while OpenSheetFile chooses the reader by format
// or extension.
void ISheetReader::Open(int index)
{
    Clear();
    try {
        Read(index);
    } catch (const std::bad_alloc&) {
        // Memory ran out before the cell budget did (a smaller machine): a message, not a crash.
        Clear();
        throw Exception(QStringLiteral("Memória insuficiente para ler a planilha."));
    } catch (...) {
        Clear();
        throw;
    }
    // Rows grew by doubling: give back what no cell uses.
    for (TSheetRow& r : rows_)
        r.shrink_to_fit();
}

void ISheetReader::Clear()
{
    // Swapping with an empty vector frees the memory at once; clear() would keep the outer
    // vector's capacity.
    std::vector<TSheetRow>().swap(rows_);
    columns_ = 0;
    cells_ = 0;
}

// The span points into the reader's own rows, so it must not be used after the next Open or after
// the reader is gone.
std::span<const TSheetCell> ISheetReader::Row(int row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    return rows_[static_cast<size_t>(row)];
}

// With cells in columns 0, 3 and 7, asking for 4 makes the search stop at 7; the columns differ,
// so the result is an empty Variant.
Variant ISheetReader::Cell(int row, int column) const
{
    const std::span<const TSheetCell> r = Row(row);
    const auto at = std::lower_bound(r.begin(), r.end(), column, [](const TSheetCell& c, int col) { return c.Column < col; });
    return at != r.end() && at->Column == column ? at->Value : Variant();
}

// Cells may come in any order. A second value for the same place replaces the first and is not
// counted again.
void ISheetReader::Put(int row, int column, const Variant& value)
{
    if (row < 0 || column < 0)
        return;
    // Indexes are 0-based, so a limit of 1048576 rows allows 1048575 as the last index.
    if (row >= limits_.MaxRows)
        throw Exception(QStringLiteral("A planilha passa de %1 linhas.").arg(limits_.MaxRows));
    if (column >= limits_.MaxColumns)
        throw Exception(QStringLiteral("A planilha passa de %1 colunas.").arg(limits_.MaxColumns));
    // Rows skipped over become empty rows, which keeps row numbers equal to vector positions.
    if (row >= RowCount())
        rows_.resize(static_cast<size_t>(row) + 1);
    TSheetRow& r = rows_[static_cast<size_t>(row)];
    auto at = r.end();
    if (!r.empty() && r.back().Column >= column) { // cells mostly come in column order
        // The last column is at or beyond the wanted one, so the search cannot return end() and
        // the result can be dereferenced.
        at = std::lower_bound(r.begin(), r.end(), column, [](const TSheetCell& c, int col) { return c.Column < col; });
        if (at->Column == column) {
            at->Value = value;
            return;
        }
    }
    // Checked only for a new cell: replacing a value still works when the budget is used up.
    if (cells_ >= limits_.MaxCells)
        throw Exception(QStringLiteral("A planilha passa de %1 células preenchidas, o limite da importação. "
                                       "Divida-a em arquivos menores.")
                            .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(limits_.MaxCells)));
    r.insert(at, TSheetCell{column, value});
    ++cells_;
    columns_ = std::max(columns_, column + 1);
}

Variant SheetSerialDate(double serial)
{
    return Variant::FromDateTime(serial); // the 1900 system counts as TDateTime does from 1 March 1900
}

// Letters are digits 1 to 26 in base 26: "BC" gives 2 * 26 + 3 = 55, hence index 54. Lower case
// and outer spaces are accepted.
int SheetColumnIndex(const QString& letters)
{
    const QString s = letters.trimmed().toUpper();
    // Three letters reach 18277 at most ("ZZZ"), so n cannot overflow.
    if (s.isEmpty() || s.size() > 3)
        return -1;
    int n = 0;
    for (const QChar c : s) {
        if (c < u'A' || c > u'Z')
            return -1;
        n = n * 26 + (c.unicode() - u'A' + 1);
    }
    return n - 1;
}

// Inverse of SheetColumnIndex. There is no zero digit, hence n - 1 at each step: index 27 starts
// at n = 28, gives B, then n = 1 gives A, so "AB".
QString SheetColumnName(int index)
{
    QString s;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

namespace {

class TCsvReader : public ISheetReader
{
public:
    TCsvReader(const QString& path, const TCsvOptions& options, const TSheetLimits& limits)
        : path_(path), options_(options)
    {
        limits_ = limits;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(path));
        if (f.size() > limits_.MaxFileBytes)
            throw Exception(QStringLiteral("O arquivo \"%1\" é grande demais.").arg(path));
        const QByteArray bytes = f.readAll();
        if (!options_.Encoding.isEmpty()) {
            auto enc = QStringConverter::encodingForName(options_.Encoding.toLatin1().constData());
            if (!enc)
                throw Exception(QStringLiteral("Codificação desconhecida: %1").arg(options_.Encoding));
            text_ = QStringDecoder(*enc).decode(bytes);
        } else {
            // Stateless makes a sequence cut off at the end of the file count as an error too,
            // which the fallback below relies on.
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            text_ = utf8.decode(bytes);
            if (utf8.hasError())
                text_ = AnsiToString(bytes);
        }
        // A mark left in place would join the first cell and keep its opening quote from being
        // recognised.
        if (text_.startsWith(QChar(0xFEFF)))
            text_.remove(0, 1);
    }

    QStringList Sheets() const override { return {QFileInfo(path_).completeBaseName()}; }

protected:
    // Walks the text once, character by character. Values are stored as strings; nothing is
    // converted to numbers or dates.
    void Read(int index) override
    {
        if (index != 0)
            throw Exception(QStringLiteral("Planilha %1 não encontrada.").arg(index + 1));
        QChar sep = options_.Delimiter;
        if (sep.isNull()) {
            // Without a line break indexOf gives -1, and left(-1) returns the whole text.
            const QString first = text_.left(text_.indexOf(u'\n'));
            sep = u';';
            qsizetype best = -1;
            for (QChar c : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
                const qsizetype at = first.indexOf(c);
                // The earliest candidate wins: in "name,city;state" the comma at 4 beats the
                // semicolon at 9. With none present, ';' stays.
                if (at >= 0 && (best < 0 || at < best)) {
                    best = at;
                    sep = c;
                }
            }
        }
        const QChar quote = options_.Quote;
        int row = 0, col = 0;
        QString cell;
        bool quoted = false, wasQuoted = false, any = false;
        auto endCell = [&] {
            // An unquoted empty cell is not stored but still advances the column; a quoted empty
            // one is stored as an empty string.
            if (!cell.isEmpty() || wasQuoted)
                Put(row, col, Variant(cell));
            cell.clear();
            wasQuoted = false;
            ++col;
        };
        const qsizetype n = text_.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text_.at(i);
            any = true;
            if (quoted) {
                if (c == quote) {
                    // A doubled quote inside quotes stands for one quote character, so the second
                    // is skipped.
                    if (i + 1 < n && text_.at(i + 1) == quote) {
                        cell += quote;
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    cell += c;
                }
            } else if (!quote.isNull() && c == quote && cell.isEmpty() && !wasQuoted) {
                // A quote opens a quoted cell only at its very start; in 5" pipe it is ordinary
                // text.
                quoted = true;
                wasQuoted = true;
            } else if (c == sep) {
                endCell();
            } else if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < n && text_.at(i + 1) == u'\n')
                    ++i;
                endCell();
                ++row;
                col = 0;
                any = false;
            } else {
                cell += c;
            }
        }
        if (quoted)
            throw Exception(QStringLiteral("Aspas sem fechamento na linha %1.").arg(row + 1));
        // Stores the last line when the file does not end in a line break; after a final break,
        // any is false and no cell is added.
        if (any)
            endCell();
    }

private:
    QString path_;
    TCsvOptions options_;
    QString text_;
};

} // namespace

std::unique_ptr<ISheetReader> NewCsvReader(const QString& path, const TCsvOptions& options, const TSheetLimits& limits)
{
    return std::make_unique<TCsvReader>(path, options, limits);
}

std::unique_ptr<ISheetReader> OpenSheetFile(const QString& path, TSheetFormat format, const TCsvOptions& csv,
                                            const TSheetLimits& limits)
{
    if (format == TSheetFormat::Auto) {
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == QLatin1String("xls"))
            format = TSheetFormat::Xls;
        else if (ext == QLatin1String("xlsx"))
            format = TSheetFormat::Xlsx;
        else if (ext == QLatin1String("csv") || ext == QLatin1String("txt"))
            format = TSheetFormat::Csv;
        else
            throw Exception(QStringLiteral("Formato de arquivo não suportado: \"%1\".").arg(path));
    }
    // Auto has been replaced by a concrete format here, so default means CSV.
    switch (format) {
    case TSheetFormat::Xls:
        return NewXlsReader(path, limits);
    case TSheetFormat::Xlsx:
        return NewXlsxReader(path, limits);
    default:
        return NewCsvReader(path, csv, limits);
    }
}
