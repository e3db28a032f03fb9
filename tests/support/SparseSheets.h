#pragma once
// Sheets whose few cells lie far apart (one value a row in the last column), written at
// test time: an XLSX packed part by part, and the delimited text of the same rows.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>
#include <vector>
#include <zip.h>

namespace testsupport {

struct TSparseCell
{
    int Column = 0;
    QString Text;
    bool Number = false;
};
using TSparseRows = std::vector<std::vector<TSparseCell>>; // in column order within a row

inline QString SparseColumnName(int index)
{
    QString s;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// One sheet "Dados"; numbers as values, texts inline. False when it could not be written.
inline bool WriteSparseXlsx(const QString& path, const TSparseRows& rows)
{
    QByteArray sheet = "<?xml version='1.0' encoding='UTF-8'?><worksheet "
                       "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>";
    for (size_t r = 0; r < rows.size(); ++r) {
        const QByteArray n = QByteArray::number(qulonglong(r + 1));
        sheet += "<row r='" + n + "'>";
        for (const TSparseCell& c : rows[r]) {
            const QByteArray ref = SparseColumnName(c.Column).toLatin1() + n;
            const QByteArray text = c.Text.toHtmlEscaped().toUtf8();
            sheet += c.Number ? "<c r='" + ref + "'><v>" + text + "</v></c>"
                              : "<c r='" + ref + "' t='inlineStr'><is><t>" + text + "</t></is></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::pair<const char*, QByteArray> parts[] = {
        {"[Content_Types].xml", "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'/>"},
        {"xl/workbook.xml",
         "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
         "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
         "<sheets><sheet name='Dados' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
         "<Relationship Id='rId1' Type='worksheet' Target='worksheets/sheet1.xml'/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, bytes] : parts) {
        // zip_close reads the buffers: they live until then.
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// The same rows as text with ';' between cells, every empty cell written as nothing.
inline bool WriteSparseCsv(const QString& path, const TSparseRows& rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const auto& row : rows) {
        QByteArray line;
        int at = 0;
        for (const TSparseCell& c : row) {
            line += QByteArray(c.Column - at, ';');
            line += c.Text.toUtf8();
            at = c.Column;
        }
        line += "\r\n";
        if (f.write(line) != line.size())
            return false;
    }
    return true;
}

} // namespace testsupport
