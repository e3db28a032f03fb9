// Rich Text Format as the family's programs store it: read into a QTextDocument and written
// back from one. The reader covers paragraphs with their line spacing, tab stops, borders and
// shading, fonts, bold/italic/underline/strike, colours, sizes, tables with their widths and
// merged cells, links, bulleted and numbered paragraphs, Windows-1252 \'hh and \u escapes, PNG
// and JPEG pictures; what it does not know it skips, naming in the report what a reader would
// miss.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextFormat>

class QTextDocument;

namespace Rtf {

struct ReadReport
{
    bool Ok = true;           // false: not RTF, or the groups do not close
    // What the document holds that the reader left out, each kind once: "object" and "shp"
    // with no picture of them, "field" (other than a link; its result is kept as text),
    // "header" (and footers), "footnote", "annotation", "bookmark", "index", "nestedtable"
    // (a table inside a cell, kept as text), "style" (paragraph and character styles).
    QStringList Dropped;
};

// On an image of a read document: the picture group it came from, when the reader could not
// show it ({\pict\wmetafile…}); Write puts these bytes back as they were.
inline constexpr int OriginalPicture = QTextFormat::UserProperty + 0x5254;
// On a list read from a document: the number its first item has (Qt's lists of this version
// always count from 1); Write numbers the items from it.
inline constexpr int ListStart = QTextFormat::UserProperty + 0x5255;

// On a block of a read document: the paragraph's settings the document cannot show, as RTF
// control words without their backslash (QStringList): borders, shading patterns, bar tabs,
// pagination marks; a colour as #rrggbb after the word ("brdrcf#c00000"), a tab's leader with
// the tab's place ("tldot:5040"). Write puts them back.
inline constexpr int ParagraphWords = QTextFormat::UserProperty + 0x5256;

// Whether the bytes are an RTF document (they begin with "{\rtf").
bool IsRtf(const QByteArray& bytes);
// Replaces the document's content. Text that is not RTF is loaded as plain text (Ok false).
ReadReport Read(const QByteArray& rtf, QTextDocument& document);
// The document as RTF: ASCII only, Windows-1252 escapes and \u for the rest.
QByteArray Write(const QTextDocument& document);
// The text of an RTF document, paragraphs ending in "\n" except the last.
QString ToPlainText(const QByteArray& rtf);

} // namespace Rtf
