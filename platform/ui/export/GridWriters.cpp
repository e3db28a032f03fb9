#include "platform/ui/export/GridWriters.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/os/AsideFile.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/export/GridSnapshot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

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

QString CellOut(const TGridSnapshot& s, const TSnapshotCell& cell, const TSnapshotColumn& column)
{
    return s.Options.DataOnly ? RawText(cell, column) : cell.Text;
}

const std::vector<TSnapshotColumn>& RowColumns(const TGridSnapshot& s, const TSnapshotRow& row)
{
    return row.DetailColumns ? *row.DetailColumns : s.Columns;
}

[[noreturn]] void WriteFailed(const QString& path, const QString& why)
{
    throw Exception(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path, why));
}

QSaveFile& OpenAside(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        WriteFailed(file.fileName(), file.errorString());
    return file;
}

void CommitAside(QSaveFile& file)
{
    if (!file.commit())
        WriteFailed(file.fileName(), file.errorString());
}

// Characters XML 1.0 cannot hold at all.
QString XmlSafe(QString text)
{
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
    QStringList sections = format.split(u';');
    for (QString& sec : sections) {
        if (!sec.contains(u','))
            continue;
        sec.remove(u',');
        const qsizetype first = sec.indexOf(QRegularExpression(QStringLiteral("[#0]")));
        if (first < 0)
            continue;
        qsizetype end = first;
        while (end < sec.size() && (sec[end] == u'#' || sec[end] == u'0'))
            ++end;
        const qsizetype zeros = sec.mid(first, end - first).count(u'0');
        sec.replace(first, end - first, QStringLiteral("#,##") + QString(std::max<qsizetype>(zeros, 1), u'0'));
    }
    return sections.join(u';');
}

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
        if (ch == u'"' || ch == u'\'') {
            quoted = !quoted;
            out += u'"';
            continue;
        }
        if (!quoted && (ch == u'n' || ch == u'N'))
            ch = u'm';
        out += ch;
    }
    return out;
}

} // namespace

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
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        if (column.DateMode == gdTime)
            return d.time().toString(QStringLiteral("HH:mm:ss"));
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
        return column.Kind == gkCurrency ? u'"' + fs.CurrencyString + QStringLiteral("\" ") + f : f;
    }
    if (column.Kind == gkCurrency)
        return u'"' + fs.CurrencyString + QStringLiteral("\" #,##0")
               + (column.Decimals > 0 ? u'.' + QString(column.Decimals, u'0') : QString());
    return QString();
}

// ---- XML ----

namespace {

const char* AlignName(TAlignment a)
{
    switch (a) {
    case taRightJustify: return "direita";
    case taCenter: return "centro";
    case taLeftJustify: break;
    }
    return "esquerda";
}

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
    QSaveFile file(path);
    QXmlStreamWriter x(&OpenAside(file));
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("grade"));
    if (!s.Title.isEmpty())
        x.writeAttribute(QStringLiteral("titulo"), XmlSafe(s.Title));
    x.writeAttribute(QStringLiteral("dados"), s.Options.DataOnly ? QStringLiteral("valores") : QStringLiteral("exibidos"));
    x.writeStartElement(QStringLiteral("colunas"));
    XmlColumns(x, s.Columns);
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("linhas"));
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
        for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i)
            x.writeTextElement(QStringLiteral("celula"), XmlSafe(CellOut(s, row.Cells[i], cols[i])));
        x.writeEndElement();
        return !x.hasError();
    });
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    if (x.hasError())
        WriteFailed(path, file.errorString());
    CommitAside(file);
}

// ---- Text ----

namespace {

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
    QSaveFile file(path);
    QTextStream out(&OpenAside(file));
    out.setEncoding(QStringConverter::Utf8);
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
            if (!s.Options.DataOnly)
                out << QString(row.Level * 2, u' ') << TextField(row.Text) << u'\n';
            break;
        case srDetailHeader:
            line(row.Level, captions(*row.DetailColumns));
            break;
        case srFooter:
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
    out.flush();
    if (out.status() != QTextStream::Ok)
        WriteFailed(path, file.errorString());
    CommitAside(file);
}

// ---- HTML ----

namespace {

QString HtmlText(const QString& text)
{
    QString e = text.toHtmlEscaped();
    e.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e.replace(u'\n', QStringLiteral("<br>"));
    return e;
}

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
    QSaveFile file(path);
    QTextStream out(&OpenAside(file));
    out.setEncoding(QStringConverter::Utf8);
    const bool formatted = !s.Options.DataOnly;
    const int span = static_cast<int>(s.Columns.size());
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << HtmlText(s.Title) << "</title>\n";
    if (formatted)
        out << "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
               "td,th{border:1px solid #999;padding:2px 4px;vertical-align:top}th{background:#ddd}"
               "tr.grupo td{font-weight:bold;background:#eee}"
               "tr.rodape td{font-weight:bold;border-top:2px solid #666}</style>\n";
    out << "</head>\n<body>\n<table>\n";
    if (formatted) {
        out << "<colgroup>";
        for (const TSnapshotColumn& c : s.Columns)
            out << "<col style=\"width:" << c.Width << "px\">";
        out << "</colgroup>\n";
    }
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
    if (out.status() != QTextStream::Ok)
        WriteFailed(path, file.errorString());
    CommitAside(file);
}

// ---- XLSX ----

namespace {

class TXlsx
{
public:
    TXlsx(const QString& path, const QString& shown) : shown_(shown)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        const QByteArray p = QFile::encodeName(path);
        wb_ = workbook_new_opt(p.constData(), &options);
        if (!wb_)
            WriteFailed(shown_, QStringLiteral("não foi possível criar a planilha"));
        ws_ = workbook_add_worksheet(wb_, nullptr);
        if (!ws_)
            WriteFailed(shown_, QStringLiteral("não foi possível criar a planilha"));
    }
    ~TXlsx()
    {
        if (wb_)
            lxw_workbook_free(wb_);
    }
    TXlsx(const TXlsx&) = delete;
    TXlsx& operator=(const TXlsx&) = delete;

    void Check(lxw_error e) const
    {
        if (e != LXW_NO_ERROR)
            WriteFailed(shown_, QString::fromUtf8(lxw_strerror(e)));
    }
    lxw_format* Format(const QString& numFormat, bool bold = false, int indent = 0)
    {
        lxw_format* f = workbook_add_format(wb_);
        if (!f)
            WriteFailed(shown_, QStringLiteral("sem memória"));
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.toUtf8().constData());
        if (bold)
            format_set_bold(f);
        if (indent > 0)
            format_set_indent(f, static_cast<uint8_t>(std::min(indent, 15)));
        return f;
    }
    void Properties(const QString& title, const QString& author)
    {
        const QByteArray t = title.toUtf8();
        const QByteArray a = author.toUtf8();
        lxw_doc_properties props{};
        props.title = const_cast<char*>(t.constData());
        props.author = const_cast<char*>(a.constData());
        Check(workbook_set_properties(wb_, &props));
    }
    void String(lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f)
    {
        if (text.isEmpty() && !f)
            return;
        // A cell holds at most 32767 characters; a longer memo is cut there.
        const QByteArray u = text.left(32767).toUtf8();
        Check(worksheet_write_string(ws_, r, c, u.constData(), f));
    }
    void Close()
    {
        lxw_workbook* wb = wb_;
        wb_ = nullptr; // closing frees it, whatever it returns
        Check(workbook_close(wb));
    }

    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    QString shown_;
};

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
        out.sec = t.second() + t.msec() / 1000.0;
    }
    return out;
}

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
    QTemporaryFile scratch(PrivateTempFolder() + QStringLiteral("planilha-XXXXXX.xlsx"));
    if (!scratch.open())
        WriteFailed(path, scratch.errorString());
    scratch.close();
    {
        TXlsx x(scratch.fileName(), path);
        x.Properties(s.Title, s.Author);
        const bool formatted = !s.Options.DataOnly;
        lxw_format* bold = x.Format(QString(), true);
        // Data-only dates still need a date format to be dates at all.
        lxw_format* rawDate = x.Format(QStringLiteral("yyyy-mm-dd"));
        lxw_format* rawDateTime = x.Format(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        lxw_format* rawTime = x.Format(QStringLiteral("hh:mm:ss"));
        std::vector<lxw_format*> groupFormats;

        std::map<const std::vector<TSnapshotColumn>*, std::vector<TColumnFormats>> formats;
        auto formatsOf = [&](const std::vector<TSnapshotColumn>& cols) -> std::vector<TColumnFormats>& {
            auto [it, added] = formats.try_emplace(&cols);
            if (added)
                for (const TSnapshotColumn& c : cols) {
                    TColumnFormats f;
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

        for (size_t i = 0; i < s.Columns.size(); ++i)
            x.Check(worksheet_set_column(x.ws_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i),
                                         std::max(1.0, s.Columns[i].Width / 7.0), nullptr));
        lxw_row_t r = 0;
        for (size_t i = 0; i < s.Columns.size(); ++i)
            x.String(r, static_cast<lxw_col_t>(i), s.Columns[i].Caption, bold);
        ++r;
        int depth = 0; // outline level of the rows under the last group row
        s.ForEachRow([&](const TSnapshotRow& row) {
            if (r >= LXW_ROW_MAX)
                WriteFailed(path, QStringLiteral("a planilha comporta no máximo %1 linhas").arg(LXW_ROW_MAX));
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
                while (static_cast<int>(groupFormats.size()) <= row.Level)
                    groupFormats.push_back(x.Format(QString(), true, static_cast<int>(groupFormats.size())));
                x.String(r++, 0, row.Text, groupFormats[static_cast<size_t>(row.Level)]);
                depth = row.Level + 1;
                return true;
            }
            case srDetailHeader:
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
            const int shift = row.Kind == srDetail ? row.Level : 0;
            outline((formatted ? depth : 0) + shift);
            const std::vector<TSnapshotColumn>& cols = RowColumns(s, row);
            std::vector<TColumnFormats>& fmts = formatsOf(cols);
            for (size_t i = 0; i < row.Cells.size() && i < cols.size(); ++i) {
                const TSnapshotCell& cell = row.Cells[i];
                const TSnapshotColumn& col = cols[i];
                const lxw_col_t c = static_cast<lxw_col_t>(i + static_cast<size_t>(shift));
                const QVariant& v = cell.Value;
                if (formatted && (ShowsOtherText(col) || v.typeId() == QMetaType::Bool)) {
                    x.String(r, c, cell.Text, nullptr);
                } else if (IsBlank(v)) {
                    if (formatted)
                        x.String(r, c, cell.Text, nullptr);
                } else if (v.typeId() == QMetaType::Bool) {
                    x.Check(worksheet_write_boolean(x.ws_, r, c, v.toBool() ? 1 : 0, nullptr));
                } else if (IsNumber(v)) {
                    x.Check(worksheet_write_number(x.ws_, r, c, v.toDouble(), fmts[i].Number));
                } else if (IsDate(v)) {
                    lxw_datetime d = ToSheetDate(v, col.DateMode);
                    x.Check(worksheet_write_datetime(x.ws_, r, c, &d, fmts[i].Date));
                } else if (v.typeId() != QMetaType::QByteArray) {
                    x.String(r, c, formatted ? cell.Text : v.toString(), nullptr);
                }
            }
            ++r;
            return true;
        });
        x.Close();
    }
    if (!scratch.open())
        WriteFailed(path, scratch.errorString());
    while (!scratch.atEnd()) {
        const QByteArray bloco = scratch.read(1 << 16);
        if (bloco.isEmpty() || aside.File().write(bloco) != bloco.size())
            WriteFailed(path, aside.File().errorString());
    }
    aside.Commit();
}
