// 97-2003 workbooks through libfreexl.
#include "platform/rtl/Exception.h"
#include "platform/sheet/SheetReaderInternal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace {

// freexl gives dates and times as text: back to the serial day number they came from.
Variant DateCell(const FreeXL_CellValue& v)
{
    // Text that does not match the layout expected for its type is returned unchanged as a string,
    // so the cell's content is not lost.
    const QString text = QString::fromUtf8(v.value.text_value);
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    if (v.type == FREEXL_CELL_TIME) {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        // A time alone is a fraction of a day: 18:00:00 is 64800000 ms, giving 0.75.
        return t.isValid() ? Variant::FromDateTime(t.msecsSinceStartOfDay() / 86400000.0) : Variant(text);
    }
    QDateTime d = QDateTime::fromString(text, v.type == FREEXL_CELL_DATE ? QStringLiteral("yyyy-MM-dd")
                                                                         : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        return Variant(text);
    // Both ends are put in UTC so that a day is 86400000 ms; in local time a daylight saving
    // change between them would shift the result by an hour.
    d.setTimeSpec(Qt::UTC);
    QDateTime b = base;
    b.setTimeSpec(Qt::UTC);
    // Noon on 1 March 1900 is 61.5 days after the base.
    return Variant::FromDateTime(b.msecsTo(d) / 86400000.0);
}

// Owns the freexl handle from construction to destruction and keeps the workbook open between
// calls to Open. Copying is deleted because two copies would close the same handle.
class TXlsReader : public ISheetReader
{
public:
    TXlsReader(const QString& path, const TSheetLimits& limits)
    {
        limits_ = limits;
        // Checked before freexl_open, so an oversized file is refused before the library parses
        // it.
        if (QFileInfo(path).size() > limits_.MaxFileBytes)
            throw Exception(QStringLiteral("O arquivo \"%1\" é grande demais.").arg(path));
        const int rc = freexl_open(QFile::encodeName(path).constData(), &handle_);
        if (rc != FREEXL_OK) {
            handle_ = nullptr;
            throw Exception(QStringLiteral("Não foi possível ler a planilha \"%1\" (erro %2).").arg(path).arg(rc));
        }
        unsigned int count = 0;
        freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count);
        for (unsigned short i = 0; i < count; ++i) {
            const char* name = nullptr;
            // A sheet whose name cannot be read gets its 1-based number instead. Skipping it would
            // shift later names away from the indexes that Read passes to freexl.
            sheets_ << (freexl_get_worksheet_name(handle_, i, &name) == FREEXL_OK && name ? QString::fromUtf8(name)
                                                                                          : QString::number(i + 1));
        }
    }
    ~TXlsReader() override
    {
        if (handle_)
            freexl_close(handle_);
    }
    TXlsReader(const TXlsReader&) = delete;
    TXlsReader& operator=(const TXlsReader&) = delete;

    QStringList Sheets() const override { return sheets_; }

protected:
    void Read(int index) override
    {
        if (index < 0 || index >= sheets_.size())
            throw Exception(QStringLiteral("Planilha %1 não encontrada.").arg(index + 1));
        // The dimension and cell calls below take no sheet number; they work on the sheet made
        // active here.
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
            throw Exception(QStringLiteral("Não foi possível abrir a planilha \"%1\".").arg(sheets_.at(index)));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK)
            throw Exception(QStringLiteral("Não foi possível abrir a planilha \"%1\".").arg(sheets_.at(index)));
        // The declared grid is checked before the loop, which visits rows times columns even when
        // few cells are filled. Put still applies the limit on filled cells.
        if (rows > static_cast<unsigned int>(limits_.MaxRows) || cols > limits_.MaxColumns)
            throw Exception(QStringLiteral("A planilha \"%1\" é grande demais.").arg(sheets_.at(index)));
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                // A cell that cannot be read is left empty and the rest of the sheet is still
                // loaded.
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK)
                    continue;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    // Integers become doubles, since ISheetReader reports numbers as Double.
                    Put(int(r), c, Variant(double(v.value.int_value)));
                    break;
                case FREEXL_CELL_DOUBLE:
                    Put(int(r), c, Variant(v.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    Put(int(r), c, Variant(QString::fromUtf8(v.value.text_value)));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    Put(int(r), c, DateCell(v));
                    break;
                default:
                    // Other types, including null cells, are not stored, so Cell returns an empty
                    // Variant for them.
                    break;
                }
            }
    }

private:
    const void* handle_ = nullptr;
    QStringList sheets_;
};

} // namespace

std::unique_ptr<ISheetReader> NewXlsReader(const QString& path, const TSheetLimits& limits)
{
    return std::make_unique<TXlsReader>(path, limits);
}
