/*
 * Writes a grid snapshot out as XML, tab-separated text, HTML or an XLSX workbook. Each writer
 * opens a TAsideFile for the target path, walks the rows once with ForEachRow and calls Commit
 * last, so a failure throws through WriteFailed before that point. Options.DataOnly runs through
 * all four: group and footer rows are dropped and cells carry stored values instead of the shown
 * text. The XLSX path has an extra stage: the library builds the workbook in a scratch file, its
 * parts are checked for completeness, and only then are its bytes copied to the target.
 */
#include "platform/ui/export/GridWriters.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/os/AsideFile.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/export/GridSnapshot.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace {

// Bool is left out on purpose: the workbook writer gives it a boolean cell or its shown text,
// never a 1 or 0 in a number cell.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// These three are the types ToSheetDate can split into date and time parts; a date held as a
// string is not one of them and is written as text.
bool IsDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime;
}

bool IsBlank(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Kinds whose shown text is not the stored value (an item's text, a check box's word).
bool ShowsOtherText(const TSnapshotColumn& c)
{
    return c.Kind == gkLookupCombo || c.Kind == gkCheck;
}

// The XML, text and HTML writers take their cell text from here, so the choice between stored and
// shown stays the same in all three. Escaping is left to the caller, since each format has its
// own.
QString CellOut(const TGridSnapshot& s, const TSnapshotCell& cell, const TSnapshotColumn& column)
{
    return s.Options.DataOnly ? RawText(cell, column) : cell.Text;
}

// Detail rows carry their own column list; data and footer rows leave the pointer null and use the
// snapshot's. The reference points into the snapshot or the list it owns, so it is not tied to the
// row's short life.
const std::vector<TSnapshotColumn>& RowColumns(const TGridSnapshot& s, const TSnapshotRow& row)
{
    return row.DetailColumns ? *row.DetailColumns : s.Columns;
}

// Every failure here ends in this exception. Callers rely on it not returning: they go on to use
// the pointer or file they have just tested without an else branch.
[[noreturn]] void WriteFailed(const QString& path, const QString& why)
{
    throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path, why));
}

// A write that failed on the way: its reason is the device's first failure.
void CheckWritten(TAsideFile& file, const QString& path, bool ok)
{
    // The device's own error goes first because it names the cause; the general message is for a
    // writer that reports failure while the file has no error recorded.
    if (!file.Error().isEmpty())
        WriteFailed(path, file.Error());
    if (!ok)
        WriteFailed(path, QStringLiteral("a gravação não terminou"));
}

// Characters XML 1.0 cannot hold at all.
QString XmlSafe(QString text)
{
    // Works on the by-value copy, so the caller's string is unchanged. Each bad character becomes
    // one space, which keeps the length; tab, line feed and carriage return are legal and stay.
    for (QChar& ch : text) {
        const char16_t u = ch.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            ch = u' ';
    }
    return text;
}

// Delphi-style number format to spreadsheet syntax: a "," anywhere asks for thousands.
QString NumberFormatToSheet(const QString& format)
{
    // Sections (positive; negative; zero) are converted one by one, as the comma may be in just
    // one of them. For "#,0.00" the comma goes, leaving "#0.00"; the run "#0" has one zero and
    // becomes "#,##0", so the result is "#,##0.00".
    QStringList sections = format.split(u';');
    for (QString& sec : sections) {
        if (!sec.contains(u','))
            continue;
        sec.remove(u',');
        // The first run of # and 0 is the integer part. A section without digits only loses its
        // comma.
        const qsizetype first = sec.indexOf(QRegularExpression(QStringLiteral("[#0]")));
        if (first < 0)
            continue;
        qsizetype end = first;
        while (end < sec.size() && (sec[end] == u'#' || sec[end] == u'0'))
            ++end;
        // The zeros are the minimum digits asked for and are carried over, with at least one kept
        // so that a value below 1 still shows a 0 before the decimal point.
        const qsizetype zeros = sec.mid(first, end - first).count(u'0');
        sec.replace(first, end - first, QStringLiteral("#,##") + QString(std::max<qsizetype>(zeros, 1), u'0'));
    }
    return sections.join(u';');
}

// Turns a Delphi-style date format into spreadsheet syntax. The one-word shorthands are expanded
// first from the application's settings, since a spreadsheet does not know them; the result then
// goes through the same character loop as any other format.
QString DateFormatToSheet(QString format)
{
    const TFormatSettings& fs = FormatSettings();
    const QString trimmed = format.trimmed().toLower();
    if (trimmed == u"c")
        format = fs.ShortDateFormat + u' ' + fs.LongTimeFormat;
    else if (trimmed == u"ddddd")
        format = fs.ShortDateFormat;
    else if (trimmed == u"t")
        format = fs.ShortTimeFormat;
    else if (trimmed == u"tt")
        format = fs.LongTimeFormat;
    QString out;
    bool quoted = false;
    for (QChar ch : format) {
        // Both kinds of quote become a double quote, the one spreadsheets use for literal text.
        // Inside quotes nothing is translated, so a literal word keeps its letter n.
        if (ch == u'"' || ch == u'\'') {
            quoted = !quoted;
            out += u'"';
            continue;
        }
        // Minutes are n in Delphi but m in a spreadsheet, which tells them from months by the
        // neighbouring hours or seconds: "dd/mm/yyyy hh:nn" becomes "dd/mm/yyyy hh:mm".
        if (!quoted && (ch == u'n' || ch == u'N'))
            ch = u'm';
        out += ch;
    }
    return out;
}

} // namespace

// Gives the stored value as text that does not depend on the locale or the display format for
// booleans, doubles and dates. Null gives an empty string, so in the output it looks the same as
// empty text.
QString RawText(const TSnapshotCell& cell, const TSnapshotColumn& column)
{
    const QVariant& v = cell.Value;
    if (IsBlank(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest form that reads back as the same double: 0.1 gives "0.1", with no padding to
        // the column's Decimals.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        if (column.DateMode == gdTime)
            return d.time().toString(QStringLiteral("HH:mm:ss"));
        // The column's mode decides first, then the value: under gdDateTime, midnight gives just
        // "2024-03-05", while half past two in the afternoon gives "2024-03-05T14:30:00". In a
        // gdDate column any time of day is dropped.
        if (column.DateMode == gdDate || d.time() == QTime(0, 0))
            return d.date().toString(Qt::ISODate);
        return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QByteArray:
        return QString(); // pictures and other binary data are not text
    default:
        return v.toString();
    }
}

// Returns the number format for a column's cells; the column's DisplayFormat wins over the
// defaults. With date set the answer comes from the date mode and the application's settings. An
// empty result for a number means no format is needed, and WriteGridXlsx then passes none.
QString SpreadsheetFormat(const TSnapshotColumn& column, bool date)
{
    const TFormatSettings& fs = FormatSettings();
    if (date) {
        if (!column.DisplayFormat.isEmpty())
            return DateFormatToSheet(column.DisplayFormat);
        switch (column.DateMode) {
        case gdDate: return DateFormatToSheet(fs.ShortDateFormat);
        case gdTime: return DateFormatToSheet(fs.LongTimeFormat);
        case gdDateTime: break;
        }
        return DateFormatToSheet(fs.ShortDateFormat + u' ' + fs.LongTimeFormat);
    }
    if (!column.DisplayFormat.isEmpty()) {
        const QString f = NumberFormatToSheet(column.DisplayFormat);
        // The currency string is quoted so that the spreadsheet takes its letters as literal text
        // and not as format codes.
        return column.Kind == gkCurrency ? u'"' + fs.CurrencyString + QStringLiteral("\" ") + f : f;
    }
    // With CurrencyString "R$" and Decimals 2 this gives "R$" #,##0.00 with the quotes kept; with
    // Decimals 0 the decimal point is left out too.
    if (column.Kind == gkCurrency)
        return u'"' + fs.CurrencyString + QStringLiteral("\" #,##0")
               + (column.Decimals > 0 ? u'.' + QString(column.Decimals, u'0') : QString());
    return QString();
}

// ---- XML ----

namespace {

// These words are part of the file's format: anything that reads the XML sees them, so changing
// one changes what existing readers receive.
const char* AlignName(TAlignment a)
{
    switch (a) {
    case taRightJustify: return "direita";
    case taCenter: return "centro";
    case taLeftJustify: break;
    }
    return "esquerda";
}

// Shared by the grid's column list and each detail block's, so both describe columns the same way.
// The caller opens and closes the surrounding element.
void XmlColumns(QXmlStreamWriter& x, const std::vector<TSnapshotColumn>& columns)
{
    for (const TSnapshotColumn& c : columns) {
        x.writeStartElement(QStringLiteral("coluna"));
        x.writeAttribute(QStringLiteral("legenda"), XmlSafe(c.Caption));
        x.writeAttribute(QStringLiteral("largura"), QString::number(c.Width));
        x.writeAttribute(QStringLiteral("alinhamento"), QString::fromLatin1(AlignName(c.Alignment)));
        x.writeEndElement();
    }
}

} // namespace

void WriteGridXml(const TGridSnapshot& s, const QString& path)
{
    TAsideFile file(path);
    QXmlStreamWriter x(&file.File());
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("grade"));
    if (!s.Title.isEmpty())
        x.writeAttribute(QStringLiteral("titulo"), XmlSafe(s.Title));
    // Tells a reader of the file whether the cells hold stored values or the text the grid showed,
    // as nothing else in it says so.
    x.writeAttribute(QStringLiteral("dados"), s.Options.DataOnly ? QStringLiteral("valores") : QStringLiteral("exibidos"));
    x.writeStartElement(QStringLiteral("colunas"));
    XmlColumns(x, s.Columns);
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("linhas"));
    // Groups and detail headers finish inside the switch; the three kinds that carry cells leave
    // it and share the code below. Returning false stops the walk, and the stream writer keeps its
    // error, so one raised in a group row is noticed at the next row with cells or by the check at
    // the end.
    s.ForEachRow([&](const TSnapshotRow& row) {
        switch (row.Kind) {
        case srGroup:
            if (s.Options.DataOnly)
                return true;
            x.writeStartElement(QStringLiteral("grupo"));
            x.writeAttribute(QStringLiteral("nivel"), QString::number(row.Level));
            x.writeCharacters(XmlSafe(row.Text));
            x.writeEndElement();
            return true;
        // Written in both modes, since the detail records that follow have cells without names and
        // need these captions.
        case srDetailHeader:
            x.writeStartElement(QStringLiteral("colunasDetalhe"));
            x.writeAttribute(QStringLiteral("nivel"), QString::number(row.Level));
            XmlColumns(x, *row.DetailColumns);
            x.writeEndElement();
            return true;
        case srFooter:
            if (s.Options.DataOnly)
                return true;
            break;
        case srData:
        case srDetail:
            break;
        }
        const std::vector<TSnapshotColumn>& cols = RowColumns(s, row);
        x.writeStartElement(row.Kind == srData     ? QStringLiteral("linha")
                            : row.Kind == srDetail ? QStringLiteral("linhaDetalhe")
                                                   : QStringLiteral("rodape"));
        if (row.Kind == srDetail)
            x.writeAttribute(QStringLiteral("nivel"), QString::number(row.Level));
        // Stops at the shorter of the two lists, so a row with fewer cells than columns, or more,
        // does not read past either.
        for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i)
            x.writeTextElement(QStringLiteral("celula"), XmlSafe(CellOut(s, row.Cells[i], cols[i])));
        x.writeEndElement();
        return !x.hasError();
    });
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    // Must come before Commit: it throws when the write failed, and Commit is then not reached.
    CheckWritten(file, path, !x.hasError());
    file.Commit();
}

// ---- Text ----

namespace {

// Quotes a field only when it holds a tab, a line break or a quote, which would otherwise split it
// or be misread. Inner quotes are doubled: 5" pipe becomes "5"" pipe".
QString TextField(const QString& text)
{
    if (!text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(u'"'))
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

void WriteGridText(const TGridSnapshot& s, const QString& path)
{
    TAsideFile file(path);
    QTextStream out(&file.File());
    out.setEncoding(QStringConverter::Utf8);
    // Writes one record. The shift puts that many empty fields in front, so a detail block at
    // level 1 starts in the second column, and its captions and records line up because both pass
    // the row's Level.
    auto line = [&](int shift, const std::vector<QString>& fields) {
        for (int i = 0; i < shift; ++i)
            out << u'\t';
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out << u'\t';
            out << TextField(fields[i]);
        }
        out << u'\n';
    };
    // One buffer for all rows, to avoid a new vector for each record. It is cleared before every
    // use, and captions returns a copy of it.
    std::vector<QString> fields;
    auto captions = [&](const std::vector<TSnapshotColumn>& cols) {
        fields.clear();
        for (const TSnapshotColumn& c : cols)
            fields.push_back(c.Caption);
        return fields;
    };
    line(0, captions(s.Columns));
    s.ForEachRow([&](const TSnapshotRow& row) {
        switch (row.Kind) {
        case srGroup:
            // A group line is a single field, indented by two spaces per level: level 2 gets four.
            // The spaces stay outside the quotes when TextField adds them.
            if (!s.Options.DataOnly)
                out << QString(row.Level * 2, u' ') << TextField(row.Text) << u'\n';
            break;
        case srDetailHeader:
            line(row.Level, captions(*row.DetailColumns));
            break;
        case srFooter:
            // This break leaves the switch, not the walk, so a data-only footer is skipped;
            // otherwise the footer is written like a data row.
            if (s.Options.DataOnly)
                break;
            [[fallthrough]];
        case srData:
        case srDetail: {
            const std::vector<TSnapshotColumn>& cols = RowColumns(s, row);
            fields.clear();
            for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i)
                fields.push_back(CellOut(s, row.Cells[i], cols[i]));
            line(row.Kind == srDetail ? row.Level : 0, fields);
            break;
        }
        }
        return out.status() == QTextStream::Ok;
    });
    // The stream buffers its text, so a full disk may show only when the last of it is pushed out.
    // Without this flush the status test below could pass too early.
    out.flush();
    CheckWritten(file, path, out.status() == QTextStream::Ok);
    file.Commit();
}

// ---- HTML ----

namespace {

QString HtmlText(const QString& text)
{
    // Escaping comes first; done after the line breaks, it would turn the added <br> tags into
    // visible text. CR LF is reduced to LF before that, so a Windows line end gives one break and
    // not a leftover carriage return.
    QString e = text.toHtmlEscaped();
    e.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e.replace(u'\n', QStringLiteral("<br>"));
    return e;
}

// Returns a whole attribute with its leading space, ready to go straight after "<td". Left is the
// browser's default for a cell and adds nothing.
const char* HtmlAlign(TAlignment a)
{
    switch (a) {
    case taRightJustify: return " style=\"text-align:right\"";
    case taCenter: return " style=\"text-align:center\"";
    case taLeftJustify: break;
    }
    return "";
}

} // namespace

void WriteGridHtml(const TGridSnapshot& s, const QString& path)
{
    TAsideFile file(path);
    QTextStream out(&file.File());
    out.setEncoding(QStringConverter::Utf8);
    const bool formatted = !s.Options.DataOnly;
    // A group row is one cell spread over the grid's own columns.
    const int span = static_cast<int>(s.Columns.size());
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << HtmlText(s.Title) << "</title>\n";
    if (formatted)
        out << "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
               "td,th{border:1px solid #999;padding:2px 4px;vertical-align:top}th{background:#ddd}"
               "tr.grupo td{font-weight:bold;background:#eee}"
               "tr.rodape td{font-weight:bold;border-top:2px solid #666}</style>\n";
    out << "</head>\n<body>\n<table>\n";
    // Widths, like the style sheet and cell alignment, belong to the look of the grid and are left
    // out with DataOnly.
    if (formatted) {
        out << "<colgroup>";
        for (const TSnapshotColumn& c : s.Columns)
            out << "<col style=\"width:" << c.Width << "px\">";
        out << "</colgroup>\n";
    }
    // Used for the main header and for each detail block's captions. The empty cells in front
    // match those put before the block's records, which keeps captions above their values.
    auto header = [&](int shift, const std::vector<TSnapshotColumn>& cols) {
        out << "<tr>";
        for (int i = 0; i < shift; ++i)
            out << "<td></td>";
        for (const TSnapshotColumn& c : cols)
            out << "<th>" << HtmlText(c.Caption) << "</th>";
        out << "</tr>\n";
    };
    out << "<thead>\n";
    header(0, s.Columns);
    out << "</thead>\n<tbody>\n";
    s.ForEachRow([&](const TSnapshotRow& row) {
        switch (row.Kind) {
        case srGroup:
            // Nesting is shown by padding: 4 px at level 0, 20 px at level 1, 36 px at level 2.
            if (formatted)
                out << "<tr class=\"grupo\"><td colspan=\"" << span << "\" style=\"padding-left:" << 4 + 16 * row.Level
                    << "px\">" << HtmlText(row.Text) << "</td></tr>\n";
            break;
        case srDetailHeader:
            header(row.Level, *row.DetailColumns);
            break;
        case srFooter:
            if (!formatted)
                break;
            [[fallthrough]];
        case srData:
        case srDetail: {
            const std::vector<TSnapshotColumn>& cols = RowColumns(s, row);
            out << (row.Kind == srFooter ? "<tr class=\"rodape\">" : "<tr>");
            if (row.Kind == srDetail)
                for (int i = 0; i < row.Level; ++i)
                    out << "<td></td>";
            for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i)
                out << "<td" << (formatted ? HtmlAlign(cols[i].Alignment) : "") << '>'
                    << HtmlText(CellOut(s, row.Cells[i], cols[i])) << "</td>";
            out << "</tr>\n";
            break;
        }
        }
        return out.status() == QTextStream::Ok;
    });
    out << "</tbody>\n</table>\n</body>\n</html>\n";
    out.flush();
    CheckWritten(file, path, out.status() == QTextStream::Ok);
    file.Commit();
}

// ---- XLSX ----

namespace {

// Owns one workbook with one sheet and turns the library's error codes into exceptions. The order
// is: construct, set properties, add formats, write rows from top to bottom, Close. An exception
// on the way skips Close, and the destructor then frees the workbook. Messages name shown_, the
// path the user chose, and not the scratch file actually written.
class TXlsx
{
public:
    TXlsx(const QString& path, const QString& shown, const QString& tmpdir) : shown_(shown)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        // Its own temporary files (removed as they are made) where ours are.
        tmpdir_ = QFile::encodeName(tmpdir);
        options.tmpdir = tmpdir_.data();
        const QByteArray p = QFile::encodeName(path);
        // Cleared first so that a value other than zero afterwards comes from this call and not
        // from some earlier failure.
        errno = 0;
        wb_ = workbook_new_opt(p.constData(), &options);
        if (!wb_)
            WriteFailed(shown_, errno ? QString::fromLocal8Bit(std::strerror(errno))
                                      : QStringLiteral("não foi possível criar a planilha"));
        ws_ = workbook_add_worksheet(wb_, nullptr);
        if (!ws_)
            WriteFailed(shown_, QStringLiteral("não foi possível criar a planilha"));
    }
    ~TXlsx()
    {
        // Null after Close, which has already freed the workbook; otherwise an export was cut
        // short and it is released here.
        if (wb_)
            lxw_workbook_free(wb_);
    }
    TXlsx(const TXlsx&) = delete;
    TXlsx& operator=(const TXlsx&) = delete;

    // The library's errors name no cause; the system's, when it set one, is the reason.
    void Check(lxw_error e, int sistema = 0) const
    {
        if (e == LXW_NO_ERROR)
            return;
        const QString texto = QString::fromUtf8(lxw_strerror(e));
        WriteFailed(shown_, sistema ? QString::fromLocal8Bit(std::strerror(sistema)) + QStringLiteral(" (") + texto + u')'
                                    : texto);
    }
    // The workbook owns the format, so the pointer is good until Close and is never freed by the
    // caller. Each call adds another format to the file: create them once and reuse them, not once
    // per cell.
    lxw_format* Format(const QString& numFormat, bool bold = false, int indent = 0)
    {
        lxw_format* f = workbook_add_format(wb_);
        if (!f)
            WriteFailed(shown_, QStringLiteral("sem memória"));
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        // Capped before narrowing to uint8_t; groups deeper than 15 levels share the same indent.
        if (indent > 0)
            format_set_indent(f, static_cast<uint8_t>(std::min(indent, 15)));
        return f;
    }
    void Properties(const QString& title, const QString& author)
    {
        const QByteArray t = title.toUtf8();
        const QByteArray a = author.toUtf8();
        lxw_doc_properties props{};
        // The library's struct has non-const char pointers, hence the casts. The byte arrays are
        // named locals so that the pointers stay good through the call.
        props.title = const_cast<char*>(t.constData());
        props.author = const_cast<char*>(a.constData());
        Check(workbook_set_properties(wb_, &props));
    }
    void String(lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f)
    {
        // Without text or a format there is nothing to store, so no cell is made and the file
        // stays smaller.
        if (text.isEmpty() && !f)
            return;
        // A cell holds at most 32767 characters; a longer memo is cut there.
        const QByteArray u = text.left(32767).toUtf8();
        Check(worksheet_write_string(ws_, r, c, u.constData(), f));
    }
    // Packs the sheet into the final file, so this is where many write errors first appear. The
    // object must not be used for writing afterwards.
    void Close()
    {
        lxw_workbook* wb = wb_;
        wb_ = nullptr; // closing frees it, whatever it returns
        errno = 0;
        const lxw_error e = workbook_close(wb);
        Check(e, errno);
    }

    // Kept as a member because the library is handed a raw pointer into it.
    QByteArray tmpdir_;
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    QString shown_;
};

// Splits a value into the library's date struct, keeping only the parts the column's mode shows.
// Parts left out stay zero: in a gdTime column only the time is set, in a gdDate column only the
// date.
lxw_datetime ToSheetDate(const QVariant& v, TGridDateMode mode)
{
    QDate d;
    QTime t;
    if (v.typeId() == QMetaType::QDate) {
        d = v.toDate();
    } else if (v.typeId() == QMetaType::QTime) {
        t = v.toTime();
    } else {
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        t = dt.time();
    }
    lxw_datetime out{};
    if (mode != gdTime && d.isValid()) {
        out.year = d.year();
        out.month = d.month();
        out.day = d.day();
    }
    if (mode != gdDate && t.isValid()) {
        out.hour = t.hour();
        out.min = t.minute();
        // Seconds are a double in this struct, so milliseconds are kept as a fraction: 15 s and
        // 250 ms give 15.25.
        out.sec = t.second() + t.msec() / 1000.0;
    }
    return out;
}

// The spreadsheet library writes its parts through temporary files and does not look at
// what those writes return: on a full temporary disk it packs parts cut short and calls it
// done. Each XML part must end with its root element's closing tag.
QString IncompletePart(const QString& zipPath)
{
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (!z)
        return QStringLiteral("(pacote)");
    // Closes the archive on every return path. Discarding writes nothing back, which suits a file
    // opened only for reading.
    struct TFecha
    {
        zip_t* z;
        ~TFecha() { zip_discard(z); }
    } fecha{z};
    const zip_int64_t n = zip_get_num_entries(z, 0);
    QByteArray bloco(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString nome = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        if (!nome.endsWith(QLatin1String(".xml")) && !nome.endsWith(QLatin1String(".rels")))
            continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f)
            return nome;
        // Only the two ends of a part are kept while it is read in blocks: the first 512 bytes to
        // find the root's name and a rolling last 256 to find its closing tag. A large sheet
        // therefore costs no more memory than a small one.
        QByteArray inicio, fim;
        zip_int64_t lidos;
        while ((lidos = zip_fread(f, bloco.data(), zip_uint64_t(bloco.size()))) > 0) {
            if (inicio.size() < 512)
                inicio += bloco.left(qsizetype(std::min<zip_int64_t>(lidos, 512 - inicio.size())));
            fim = (fim + bloco.left(qsizetype(lidos))).right(256);
        }
        // Zero means the end was reached and a negative count a read error. The short circuit
        // closes the part here only after a full read; the next test closes it in the other case,
        // so it is closed exactly once.
        const bool leu = lidos == 0 && zip_fclose(f) == 0;
        if (lidos != 0)
            zip_fclose(f);
        // The root: the first tag that is no declaration.
        qsizetype a = 0;
        while ((a = inicio.indexOf('<', a)) >= 0 && a + 1 < inicio.size() && (inicio[a + 1] == '?' || inicio[a + 1] == '!'))
            ++a;
        // Takes the name from after "<" up to a space, ">" or "/". From "<?xml ...?><worksheet
        // xmlns=...>" the declaration is skipped, the name is "worksheet", and the part must end
        // with "</worksheet>". An empty part has no root and counts as incomplete.
        qsizetype b = a + 1;
        while (a >= 0 && b < inicio.size() && !std::isspace(static_cast<unsigned char>(inicio[b])) && inicio[b] != '>' &&
               inicio[b] != '/')
            ++b;
        const QByteArray raiz = a >= 0 ? inicio.mid(a + 1, b - a - 1) : QByteArray();
        const QByteArray final = fim.trimmed();
        // A part that is its root alone: "<Relationships .../>".
        const qsizetype fecha = a >= 0 ? inicio.indexOf('>', a) : -1;
        const bool sozinha = fecha > 0 && inicio[fecha - 1] == '/' && inicio.mid(fecha + 1).trimmed().isEmpty();
        if (!leu || raiz.isEmpty() || !(final.endsWith("</" + raiz + '>') || sozinha))
            return nome;
    }
    return {};
}

// Why a file in folder came out short: the disk full, or the process's file size limit.
QString ShortWriteReason(const QString& folder)
{
    struct statvfs v {};
    if (::statvfs(QFile::encodeName(folder).constData(), &v) == 0 && v.f_bavail * v.f_frsize < 64 * 1024)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    rlimit lim{};
    if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    return QStringLiteral("gravação incompleta");
}

// One entry per column, by index. A null Number means the general format; the pointers belong to
// the workbook.
struct TColumnFormats
{
    lxw_format* Number = nullptr;
    lxw_format* Date = nullptr;
};

} // namespace

void WriteGridXlsx(const TGridSnapshot& s, const QString& path)
{
    TAsideFile aside(path);
    // The library writes by name: into the user's private folder, where nobody else can
    // plant a link, and the result goes to the target through the reserved descriptor.
    // It is never committed: it goes when this export ends, and what an interrupted one
    // left is removed when the next begins.
    const QString temp = PrivateTempFolder();
    TAsideFile scratch(temp + QStringLiteral("planilha.xlsx"));
    {
        // The inner block ends the workbook's life before the file is read back; until Close has
        // run the package is not complete on disk.
        TXlsx x(scratch.TemporaryName(), path, temp);
        x.Properties(s.Title, s.Author);
        const bool formatted = !s.Options.DataOnly;
        lxw_format* bold = x.Format(QString(), true);
        // Data-only dates still need a date format to be dates at all.
        lxw_format* rawDate = x.Format(QStringLiteral("yyyy-mm-dd"));
        lxw_format* rawDateTime = x.Format(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        lxw_format* rawTime = x.Format(QStringLiteral("hh:mm:ss"));
        // Indexed by group level, where the index is also the indent; filled as deeper levels turn
        // up.
        std::vector<lxw_format*> groupFormats;

        // Keyed by the address of the column list, which stays put for the whole walk, so each
        // detail block's formats are built once and not for every record. Map entries do not move
        // when others are added, which keeps the returned references good.
        std::map<const std::vector<TSnapshotColumn>*, std::vector<TColumnFormats>> formats;
        auto formatsOf = [&](const std::vector<TSnapshotColumn>& cols) -> std::vector<TColumnFormats>& {
            auto [it, added] = formats.try_emplace(&cols);
            if (added)
                for (const TSnapshotColumn& c : cols) {
                    TColumnFormats f;
                    // A formatted export follows each column's own format. With DataOnly numbers
                    // get none, and dates share one of the three plain formats made above.
                    if (formatted) {
                        const QString n = SpreadsheetFormat(c, false);
                        f.Number = n.isEmpty() ? nullptr : x.Format(n);
                        f.Date = x.Format(SpreadsheetFormat(c, true));
                    } else {
                        f.Date = c.DateMode == gdDate ? rawDate : c.DateMode == gdTime ? rawTime : rawDateTime;
                    }
                    it->second.push_back(f);
                }
            return it->second;
        };

        // The library measures widths in characters, so pixels are divided by 7: 100 px gives
        // about 14.3. The floor of 1.0 keeps a very narrow column visible. Detail blocks lie on
        // the same sheet and take these widths as they are.
        for (size_t i = 0; i < s.Columns.size(); ++i)
            x.Check(worksheet_set_column(x.ws_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                         std::max(1.0, s.Columns[i].Width / 7.0), nullptr));
        // The next free row, shared by every branch below. In constant memory mode a row is
        // flushed once a later one is begun, so rows must be finished in order and r must only go
        // up; skipped rows do not advance it.
        lxw_row_t r = 0;
        for (size_t i = 0; i < s.Columns.size(); ++i)
            x.String(r, static_cast<lxw_col_t>(i), s.Columns[i].Caption, bold);
        ++r;
        int depth = 0; // outline level of the rows under the last group row
        // Unlike in the other writers, failures leave this walk as exceptions from Check or
        // WriteFailed, so the visitor returns true each time.
        s.ForEachRow([&](const TSnapshotRow& row) {
            if (r >= LXW_ROW_MAX)
                WriteFailed(path, QStringLiteral("a planilha comporta no máximo %1 linhas").arg(LXW_ROW_MAX));
            // Sets the collapsible outline level of row r, so it must be called before r moves on.
            // Excel allows seven levels; deeper rows are held at 7.
            auto outline = [&](int level) {
                if (level <= 0)
                    return;
                lxw_row_col_options o{};
                o.level = static_cast<uint8_t>(std::min(level, 7));
                x.Check(worksheet_set_row_opt(x.ws_, r, LXW_DEF_ROW_HEIGHT, nullptr, &o));
            };
            switch (row.Kind) {
            case srGroup: {
                if (!formatted)
                    return true;
                outline(row.Level);
                // Fills any gap on the way: if the first group seen has level 2, the formats for
                // levels 0 and 1 are made too, which keeps index and level equal.
                while (static_cast<int>(groupFormats.size()) <= row.Level)
                    groupFormats.push_back(x.Format(QString(), true, static_cast<int>(groupFormats.size())));
                x.String(r++, 0, row.Text, groupFormats[static_cast<size_t>(row.Level)]);
                // Rows below sit one level deeper than their group. Under a level 1 group depth is
                // 2, so its records get outline 2 and a level 1 detail row gets 3.
                depth = row.Level + 1;
                return true;
            }
            case srDetailHeader:
                // The captions take the same outline level and column shift as the records under
                // them, so a block folds and lines up as one.
                outline(formatted ? depth + row.Level : row.Level);
                for (size_t i = 0; i < row.DetailColumns->size(); ++i)
                    x.String(r, static_cast<lxw_col_t>(i + row.Level), (*row.DetailColumns)[i].Caption, bold);
                ++r;
                return true;
            case srFooter:
                if (!formatted)
                    return true;
                // Summaries as numbers where they are one; the column's format may not fit a
                // count under it, so they keep the general one.
                for (size_t i = 0; i < row.Cells.size() && i < s.Columns.size(); ++i) {
                    const TSnapshotCell& cell = row.Cells[i];
                    const lxw_col_t c = static_cast<lxw_col_t>(i);
                    // Infinity and NaN have no number form in a sheet, so such a summary falls
                    // back to its text.
                    if (IsNumber(cell.Value) && std::isfinite(cell.Value.toDouble()))
                        x.Check(worksheet_write_number(x.ws_, r, c, cell.Value.toDouble(), bold));
                    else if (!cell.Text.isEmpty())
                        x.String(r, c, cell.Text, bold);
                }
                ++r;
                return true;
            case srData:
            case srDetail:
                break;
            }
            // Detail records move right by their level, as their captions did; the shift applies
            // to the sheet's column and not to the index into cells and formats.
            const int shift = row.Kind == srDetail ? row.Level : 0;
            outline((formatted ? depth : 0) + shift);
            const std::vector<TSnapshotColumn>& cols = RowColumns(s, row);
            std::vector<TColumnFormats>& fmts = formatsOf(cols);
            for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i) {
                const TSnapshotCell& cell = row.Cells[i];
                const TSnapshotColumn& col = cols[i];
                const lxw_col_t c = static_cast<lxw_col_t>(i + static_cast<size_t>(shift));
                const QVariant& v = cell.Value;
                // Tested before the value's type: a lookup's stored key would otherwise be written
                // as a number in place of the text the user saw. With DataOnly the key itself is
                // wanted, so this branch is passed over.
                if (formatted && (ShowsOtherText(col) || v.typeId() == QMetaType::Bool)) {
                    x.String(r, c, cell.Text, nullptr);
                } else if (IsBlank(v)) {
                    // A null may still show something in the grid, and that text is kept; when it
                    // is empty String makes no cell.
                    if (formatted)
                        x.String(r, c, cell.Text, nullptr);
                } else if (v.typeId() == QMetaType::Bool) {
                    // Reached only with DataOnly, since formatted booleans were written as text
                    // above.
                    x.Check(worksheet_write_boolean(x.ws_, r, c, v.toBool() ? 1 : 0, nullptr));
                } else if (IsNumber(v)) {
                    // Even in a formatted export the real number is stored and the format does the
                    // showing, so the sheet can still sum and sort it.
                    x.Check(worksheet_write_number(x.ws_, r, c, v.toDouble(), fmts[i].Number));
                } else if (IsDate(v)) {
                    lxw_datetime d = ToSheetDate(v, col.DateMode);
                    // A sheet stores a date as a plain number; without the format the reader would
                    // see that number.
                    x.Check(worksheet_write_datetime(x.ws_, r, c, &d, fmts[i].Date));
                } else if (v.typeId() != QMetaType::QByteArray) {
                    // Binary values get no cell at all, and the column stays empty for that row.
                    x.String(r, c, formatted ? cell.Text : v.toString(), nullptr);
                }
            }
            ++r;
            return true;
        });
        x.Close();
    }
    // Only meaningful after the block above, when the package is closed. An incomplete part ends
    // the export before anything is copied to the target.
    const QString cortada = IncompletePart(scratch.TemporaryName());
    if (!cortada.isEmpty())
        WriteFailed(path, ShortWriteReason(temp) + QStringLiteral(" (a parte \"%1\" da planilha ficou incompleta na pasta "
                                                                  "temporária \"%2\")")
                              .arg(cortada, temp));
    QFile pronta(scratch.TemporaryName());
    if (!pronta.open(QIODevice::ReadOnly))
        WriteFailed(path, pronta.errorString());
    // Copies in 64 KiB blocks so that a large workbook is not held in memory. An empty read before
    // the end of the file is a read error, and without that test the loop would never finish.
    while (!pronta.atEnd()) {
        const QByteArray bloco = pronta.read(1 << 16);
        if (bloco.isEmpty())
            WriteFailed(path, pronta.errorString());
        // A short write counts as a failure. CheckWritten gets false and so always throws, with
        // the device's reason if there is one.
        if (aside.File().write(bloco) != bloco.size())
            CheckWritten(aside, path, false);
    }
    aside.Commit();
}
