// Office Open XML workbooks: the zip through libzip, its parts through Qt's XML stream
// reader. Dates are numbers whose cell style has a date format.
#include "platform/rtl/Exception.h"
#include "platform/sheet/SheetReaderInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Built-in number formats that show dates or times.
bool BuiltInDateFormat(int id)
{
    // Built-in formats are known by number alone and need no format code in the styles part, so
    // DateFormatCode cannot be used for them.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// A format code shows a date or time when it holds d, m, y, h or s outside quotes, escapes
// and brackets ("[Red]", but "[h]" counts).
bool DateFormatCode(const QString& code)
{
    // Scans the code once and stops at the first date letter that counts. "dd/mm/yyyy" matches at
    // once, 0.00" days" does not because its letters are quoted, and "General" holds none of the
    // letters.
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != u'"';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // These three characters act on the one that follows, as an escape, a space of its
            // width or a fill, so that character is skipped: the d in "\d" is literal.
            ++i;
        } else if (c == u'[') {
            // Brackets hold colours, conditions or locales, whose letters must not count. Only
            // elapsed hours, minutes or seconds make it a time format, as in "[h]:mm".
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("m") ||
                inside == QLatin1String("mm") || inside == QLatin1String("s") || inside == QLatin1String("ss"))
                return true;
            if (end < 0)
                break;
            // Continues after the closing bracket, once the loop has added one.
            i = end;
        } else if (c == u'd' || c == u'm' || c == u'y' || c == u'h' || c == u's') {
            return true;
        }
    }
    return false;
}

// "BC12" → column 54 (0-based), row 11 (0-based); false when not a cell reference.
bool CellRef(QStringView ref, int& row, int& col)
{
    // Letters are read as base 26 with digits 1 to 26: B gives 2, C gives 2 * 26 + 3 = 55, and
    // column 54 after subtracting one.
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        // Stops a long run of letters before c can overflow.
        if (c > 1 << 20)
            return false;
        ++i;
    }
    // Letters alone or digits alone are not a reference.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1)
        return false;
    // The outputs are written only on success, so a caller's defaults survive a failed parse.
    row = r - 1;
    col = c - 1;
    return true;
}

// Keeps the zip open for its whole life. The constructor loads what the sheets share: names and
// part paths, shared strings, date styles and the date system. Read then inflates one sheet's part
// and resolves its cells against those tables, so they must be filled before Open is called.
class TXlsxReader : public ISheetReader
{
public:
    TXlsxReader(const QString& path, const TSheetLimits& limits) : path_(path)
    {
        limits_ = limits;
        if (QFileInfo(path).size() > limits_.MaxFileBytes)
            throw Exception(QStringLiteral("O arquivo \"%1\" é grande demais.").arg(path));
        int err = 0;
        zip_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!zip_)
            throw Exception(QStringLiteral("\"%1\" não é uma planilha XLSX.").arg(path));
        try {
            ReadWorkbook();
            ReadSharedStrings();
            ReadStyles();
        } catch (...) {
            // The destructor does not run when a constructor throws, so the archive has to be
            // closed here.
            zip_close(zip_);
            zip_ = nullptr;
            throw;
        }
    }
    ~TXlsxReader() override
    {
        // The archive is only read, so it is dropped without any attempt to write changes.
        if (zip_)
            zip_discard(zip_);
    }
    TXlsxReader(const TXlsxReader&) = delete;
    TXlsxReader& operator=(const TXlsxReader&) = delete;

    QStringList Sheets() const override { return names_; }

protected:
    // Follows the XML as a stream: a row or c start sets the position, v or is collects the text,
    // and the end of c stores the cell. Formula text lies outside v and is ignored, so a formula
    // cell gives its saved result.
    void Read(int index) override
    {
        if (index < 0 || index >= names_.size())
            throw Exception(QStringLiteral("Planilha %1 não encontrada.").arg(index + 1));
        const QByteArray xml = Entry(parts_.at(index), true);
        QXmlStreamReader x(xml);
        int row = -1, col = -1;
        QString type;
        int style = 0;
        QString value;
        bool inValue = false, inInline = false, haveValue = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                const QStringView n = x.name();
                if (n == u"row") {
                    bool ok = false;
                    const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
                    // The row number is optional; a row without one follows the previous row.
                    // Starting at -1 makes the first such row 0.
                    row = ok && r > 0 ? r - 1 : row + 1;
                    col = -1;
                } else if (n == u"c") {
                    // The defaults place a cell without a reference just right of the previous
                    // one: after B3 it lands in column 2. CellRef overwrites them when a reference
                    // is given.
                    int r = row, c = col + 1;
                    const QStringView ref = x.attributes().value(QLatin1String("r"));
                    if (!ref.isEmpty() && !CellRef(ref, r, c))
                        throw Exception(QStringLiteral("Referência de célula inválida: %1").arg(ref.toString()));
                    // A reference can move the current row forward but not back.
                    row = std::max(row, r);
                    col = c;
                    type = x.attributes().value(QLatin1String("t")).toString();
                    style = x.attributes().value(QLatin1String("s")).toInt();
                    // Cleared for each cell, otherwise a cell without a value would inherit the
                    // text of the one before.
                    value.clear();
                    haveValue = false;
                } else if (n == u"v") {
                    inValue = true;
                    haveValue = true;
                } else if (n == u"is") {
                    inInline = true;
                    haveValue = true;
                } else if (n == u"t" && inInline) {
                    // Inline text may be split over several t elements, so the pieces are joined.
                    // readElementText also consumes the closing tag.
                    value += x.readElementText(QXmlStreamReader::IncludeChildElements);
                }
            } else if (t == QXmlStreamReader::Characters && inValue) {
                // The stream reader may deliver one text in several pieces, hence appending.
                value += x.text();
            } else if (t == QXmlStreamReader::EndElement) {
                const QStringView n = x.name();
                // A cell that has only a style never sets haveValue and is not stored. A present
                // but empty v is stored.
                if (n == u"v")
                    inValue = false;
                else if (n == u"is")
                    inInline = false;
                else if (n == u"c" && haveValue)
                    Put(std::max(row, 0), col, Value(type, style, value));
            }
        }
        // atEnd is also true after a parse error, so a cut-off part ends the loop normally and is
        // only noticed here.
        if (x.hasError())
            throw Exception(QStringLiteral("A planilha \"%1\" está corrompida: %2").arg(names_.at(index), x.errorString()));
    }

private:
    // Turns a cell's raw text into a Variant by its t attribute. A missing or unlisted type is
    // tried as a number, and text that is not a number is kept as a string.
    Variant Value(const QString& type, int style, const QString& v) const
    {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = v.toInt(&ok);
            // The text is an index into strings_. One outside the table means a damaged workbook,
            // so reading stops rather than leaving the cell empty.
            if (!ok || i < 0 || i >= strings_.size())
                throw Exception(QStringLiteral("Texto compartilhado %1 inexistente.").arg(v));
            return Variant(strings_.at(i));
        }
        if (type == QLatin1String("inlineStr") || type == QLatin1String("str") || type == QLatin1String("e"))
            return Variant(v);
        if (type == QLatin1String("b"))
            return Variant(v.trimmed() == QLatin1String("1"));
        bool ok = false;
        const double d = v.trimmed().toDouble(&ok);
        if (!ok)
            return Variant(v);
        if (type == QLatin1String("d"))
            return Variant(v); // ISO 8601 text cells are rare; kept as they are
        // The style is an index into dateStyles_; without a styles part the list is empty and
        // numbers stay numbers. The 1904 system counts from 1 January 1904, which is serial 1462
        // in the 1900 system, so its serial 0 becomes 1462.
        if (style >= 0 && style < dateStyles_.size() && dateStyles_.at(style))
            return SheetSerialDate(date1904_ ? d + 1462 : d);
        return Variant(d);
    }

    // An entry's bytes; each entry is checked against the inflated-size limit before it is read.
    QByteArray Entry(const QString& name, bool required) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray n = name.toUtf8();
        if (zip_stat(zip_, n.constData(), 0, &st) != 0) {
            // An absent optional part comes back as an empty array, which ReadSharedStrings and
            // ReadStyles take as nothing to load.
            if (required)
                throw Exception(QStringLiteral("\"%1\" não tem a parte %2.").arg(path_, name));
            return QByteArray();
        }
        // An entry that does not state its size is refused as well, because the buffer is
        // allocated from that size.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(limits_.MaxFileBytes))
            throw Exception(QStringLiteral("A parte %1 de \"%2\" é grande demais.").arg(name, path_));
        zip_file_t* f = zip_fopen(zip_, n.constData(), 0);
        if (!f)
            throw Exception(QStringLiteral("Não foi possível ler a parte %1 de \"%2\".").arg(name, path_));
        QByteArray out;
        out.resize(static_cast<qsizetype>(st.size));
        zip_int64_t got = 0;
        // zip_fread may return fewer bytes than asked for, so it is called until the buffer is
        // full, the data ends or an error occurs.
        while (got < static_cast<zip_int64_t>(st.size)) {
            const zip_int64_t r = zip_fread(f, out.data() + got, st.size - static_cast<zip_uint64_t>(got));
            if (r <= 0)
                break;
            got += r;
        }
        // Closed before the length check, so the exception for a short entry does not leave it
        // open.
        zip_fclose(f);
        if (got != static_cast<zip_int64_t>(st.size))
            throw Exception(QStringLiteral("Não foi possível ler a parte %1 de \"%2\".").arg(name, path_));
        return out;
    }

    // Sheets name their parts indirectly: workbook.xml gives a relationship id and the rels part
    // maps that id to a path. The rels part is therefore read first.
    void ReadWorkbook()
    {
        QHash<QString, QString> targets;
        {
            QXmlStreamReader x(Entry(QStringLiteral("xl/_rels/workbook.xml.rels"), true));
            while (!x.atEnd())
                if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                    targets.insert(x.attributes().value(QLatin1String("Id")).toString(), x.attributes().value(QLatin1String("Target")).toString());
            if (x.hasError())
                throw Exception(QStringLiteral("\"%1\" está corrompido: %2").arg(path_, x.errorString()));
        }
        QXmlStreamReader x(Entry(QStringLiteral("xl/workbook.xml"), true));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                const QStringView v = x.attributes().value(QLatin1String("date1904"));
                // Both spellings of an XML boolean are accepted; a missing attribute means the
                // 1900 system.
                date1904_ = v == u"1" || v == u"true";
            } else if (x.name() == u"sheet") {
                QString rid;
                // Compares the local name, so r:id matches whatever its prefix, while sheetId does
                // not.
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
                QString target = targets.value(rid);
                // An entry without a part is left out of both lists, so names_ and parts_ stay in
                // step and a position in Sheets() is the index Open expects.
                if (target.isEmpty())
                    continue;
                // Targets are relative to xl/ unless they start at the package root.
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                // By now "worksheets/sheet1.xml" has become "xl/worksheets/sheet1.xml", and a path
                // starting at the root has lost its slash, as zip entry names have none.
                names_ << x.attributes().value(QLatin1String("name")).toString();
                parts_ << target;
            }
        }
        if (x.hasError())
            throw Exception(QStringLiteral("\"%1\" está corrompido: %2").arg(path_, x.errorString()));
        if (names_.isEmpty())
            throw Exception(QStringLiteral("\"%1\" não tem planilhas.").arg(path_));
    }

    // Fills strings_ in file order, because cells refer to an item by its position.
    void ReadSharedStrings()
    {
        const QByteArray xml = Entry(QStringLiteral("xl/sharedStrings.xml"), false);
        if (xml.isEmpty())
            return;
        QXmlStreamReader x(xml);
        QString current;
        bool inItem = false;
        int phonetic = 0;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"si") {
                    inItem = true;
                    current.clear();
                } else if (x.name() == u"rPh") {
                    ++phonetic; // reading aids, not the text
                } else if (x.name() == u"t" && inItem && phonetic == 0) {
                    // Rich text splits an item into runs with a t each; joining them gives the
                    // full text without its formatting.
                    current += x.readElementText(QXmlStreamReader::IncludeChildElements);
                }
            } else if (t == QXmlStreamReader::EndElement) {
                if (x.name() == u"si") {
                    // Empty items are added too; leaving one out would shift the index of the
                    // items after it.
                    strings_ << current;
                    inItem = false;
                } else if (x.name() == u"rPh") {
                    --phonetic;
                }
            }
        }
        if (x.hasError())
            throw Exception(QStringLiteral("\"%1\" está corrompido: %2").arg(path_, x.errorString()));
    }

    // Builds one flag per cell style telling whether it shows a date. If numFmt 164 is
    // "dd/mm/yyyy" and the third xf uses it, dateStyles_[2] is true and a cell with s="2" is read
    // as a date.
    void ReadStyles()
    {
        const QByteArray xml = Entry(QStringLiteral("xl/styles.xml"), false);
        if (xml.isEmpty())
            return;
        QXmlStreamReader x(xml);
        QSet<int> customDates;
        bool inCellXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"numFmt") {
                    // Custom formats come before cellXfs in the styles part, so customDates is
                    // complete when the xf elements look their ids up.
                    if (DateFormatCode(x.attributes().value(QLatin1String("formatCode")).toString()))
                        customDates.insert(x.attributes().value(QLatin1String("numFmtId")).toInt());
                } else if (x.name() == u"cellXfs") {
                    // xf elements also occur in cellStyleXfs. Counting those would shift the
                    // positions that cells refer to.
                    inCellXfs = true;
                } else if (x.name() == u"xf" && inCellXfs) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyles_ << (BuiltInDateFormat(id) || customDates.contains(id));
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if (x.hasError())
            throw Exception(QStringLiteral("\"%1\" está corrompido: %2").arg(path_, x.errorString()));
    }

    QString path_;
    zip_t* zip_ = nullptr;
    QStringList names_;
    // Zip entry paths, parallel to names_.
    QStringList parts_;
    QStringList strings_;
    QList<bool> dateStyles_;
    // Set when the workbook counts days from 1904 instead of 1900.
    bool date1904_ = false;
};

} // namespace

std::unique_ptr<ISheetReader> NewXlsxReader(const QString& path, const TSheetLimits& limits)
{
    return std::make_unique<TXlsxReader>(path, limits);
}
