// The RTF writer: a font and a colour table gathered from the document, then each paragraph
// with its runs in groups of their own, tables as rows of cells.
#include "platform/ui/rtf/Rtf.h"

#include "platform/rtl/AnsiCodec.h"

#include <QBuffer>
#include <QHash>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTextImageFormat>
#include <QUrl>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cmath>
#include <vector>

namespace Rtf {

namespace {

// Turns a QTextDocument into RTF bytes in one walk over its frame tree. The body is built first,
// because writing it is what fills the font and colour tables the write methods share; the header
// listing them is assembled afterwards and put in front. Frames lead to tables and blocks, blocks
// to numbering, spacing and runs, and runs to escaped text or pictures, all appended to one byte
// array. An index handed out during the walk is already in the body, so the tables may only grow
// at the end. Lengths go from pixels to twips at 15 a pixel, which is 96 pixels an inch.
constexpr int TwipsPerPixel = 15;
constexpr int CellTwips = 2000; // a cell's width when the table does not say
constexpr int TextTwips = 9000; // the width a percentage of the page is taken of
constexpr int ListTwips = 720;  // a list level's indent; its marker hangs half of it

// Serves one document: the tables keep what a walk has gathered, and the document is held by
// reference, so it must outlive the writer and stay unchanged during Run.
class TWriter
{
public:
    explicit TWriter(const QTextDocument& doc) : doc_(doc)
    {
        // Registered before anything else so that it takes index 0, the font that \deff0 in the
        // header names.
        defaultFamily_ = doc.defaultFont().family();
        FontIndex(defaultFamily_);
    }

    QByteArray Run()
    {
        QByteArray body;
        WriteFrame(doc_.rootFrame(), body);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        // An entry's number is its position in fonts_, the same value FontIndex gave the body. The
        // digit after \fcharset carries its own space, which ends the control word before the
        // name.
        for (size_t i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(qsizetype(i)) + "\\fnil\\fcharset" +
                   (fonts_[i] == QLatin1String("Symbol") ? "2 " : "0 ") + Escaped(fonts_[i], false) + ";}";
        out += "}";
        if (!colours_.empty()) {
            // The empty entry before the first semicolon is colour 0, the reader's automatic
            // colour, so the gathered colours start at 1. With pure red alone the table is
            // {\colortbl ;\red255\green0\blue0;} and red text says \cf1.
            out += "{\\colortbl ;";
            for (const QColor& c : colours_)
                out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                       QByteArray::number(c.blue()) + ";";
            out += "}";
        }
        out += "\r\n";
        out += body;
        out += "}\r\n";
        return out;
    }

private:
    // Child frames that are not tables are flattened: their paragraphs come out in document order
    // with no frame around them. The \par is added here and not in WriteBlock, because in a table
    // cell a paragraph ends differently.
    void WriteFrame(const QTextFrame* frame, QByteArray& out)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
                // A table is a frame too, so the cast has to come before the plain recursion,
                // which would write its cells as ordinary paragraphs.
                if (const auto* table = qobject_cast<const QTextTable*>(child))
                    WriteTable(table, out);
                else
                    WriteFrame(child, out);
            } else {
                WriteBlock(it.currentBlock(), false, out);
                out += "\\par\r\n";
            }
        }
    }

    // Each row first defines its cells, then gives their contents. Both loops run over every grid
    // column, merged or not, because a reader pairs the \cellx definitions with the \cell marks by
    // order.
    void WriteTable(const QTextTable* table, QByteArray& out)
    {
        // Where each column ends, from the table's widths where it has them.
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        // \cellx takes a cell's right edge, not its width, so the widths are summed. Columns of
        // 100 pixels, 50 percent and no given width are 1500, 4500 and 2000 twips, with edges at
        // 1500, 6000 and 8000.
        std::vector<qint64> rights;
        qint64 right = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextLength w = c < widths.size() ? widths.at(c) : QTextLength();
            qint64 twips = CellTwips;
            if (w.type() == QTextLength::FixedLength && w.rawValue() > 0)
                twips = std::lround(w.rawValue() * TwipsPerPixel);
            else if (w.type() == QTextLength::PercentageLength && w.rawValue() > 0)
                twips = std::lround(w.rawValue() * TextTwips / 100);
            // A tiny width can round to 0; at least one twip keeps the edges strictly rising.
            right += std::max<qint64>(twips, 1);
            rights.push_back(right);
        }
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\trowd\\trgaph108";
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // cellAt returns the same merged cell for every position it covers, so its own row
                // and column tell the start from the rest. A cell at row 0 spanning two rows gets
                // \clvmgf in row 0 and \clvmrg in row 1.
                if (cell.rowSpan() > 1)
                    out += cell.row() == r ? "\\clvmgf" : "\\clvmrg";
                if (cell.columnSpan() > 1)
                    out += cell.column() == c ? "\\clmgf" : "\\clmrg";
                out += "\\cellx" + QByteArray::number(rights[size_t(c)]);
            }
            out += "\r\n";
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell's text is written once, in the cell where the merge starts.
                if (cell.row() == r && cell.column() == c) {
                    bool first = true;
                    for (auto it = cell.begin(); !it.atEnd(); ++it) {
                        const QTextBlock b = it.currentBlock();
                        if (!b.isValid())
                            continue;
                        // \par stands between a cell's paragraphs only; \cell ends the last one,
                        // and a \par there would add an empty paragraph.
                        if (!first)
                            out += "\\par ";
                        WriteBlock(b, true, out);
                        first = false;
                    }
                    // Even a cell without text needs a paragraph marked \intbl, so that its \cell
                    // counts as part of the row.
                    if (first)
                        out += "\\pard\\intbl";
                } else {
                    out += "\\pard\\intbl";
                }
                out += "\\cell\r\n";
            }
            out += "\\row\r\n";
        }
        // Drops \intbl, which would otherwise stay in force past the last row.
        out += "\\pard\r\n";
    }

    // Writes a paragraph without its end, which the caller adds as \par or \cell. The leading
    // \pard resets all paragraph settings, so nothing carries over from the paragraph before and
    // only differences from the defaults need writing.
    void WriteBlock(const QTextBlock& block, bool inTable, QByteArray& out)
    {
        const QTextBlockFormat bf = block.blockFormat();
        out += "\\pard";
        if (inTable)
            out += "\\intbl";
        // The marker first: the control words after it end in the space before the text.
        const QTextList* list = block.textList();
        if (list)
            WriteNumbering(list, block, out);
        // A block with no horizontal flag falls through to \ql.
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else if (a & (Qt::AlignRight | Qt::AlignTrailing) && !(a & Qt::AlignLeft))
            out += "\\qr";
        else
            out += "\\ql";
        // Zero is left out because \pard has already set it. 20 pixels of left margin give \li300,
        // and a text indent of -2 pixels gives \fi-30, a hanging first line.
        auto twips = [&](const char* word, double px) {
            const long t = std::lround(px * TwipsPerPixel);
            if (t != 0)
                out += QByteArray("\\") + word + QByteArray::number(qint64(t));
        };
        // Margins set on the block itself win over the list's indent. Otherwise level 2 gives
        // \li1440\fi-360: the text starts at 1440 twips and the marker hangs 360 to its left. The
        // clamp keeps the level within 1 to 9.
        if (list && bf.leftMargin() == 0 && bf.textIndent() == 0) {
            // The list's own indent, which a reader of the old numbering shows as margins.
            const int indent = std::clamp(list->format().indent(), 1, 9);
            out += "\\li" + QByteArray::number(indent * ListTwips) + "\\fi-" + QByteArray::number(ListTwips / 2);
        } else {
            twips("li", bf.leftMargin());
            twips("fi", bf.textIndent());
        }
        twips("ri", bf.rightMargin());
        twips("sb", bf.topMargin());
        twips("sa", bf.bottomMargin());
        WriteSpacingAndTabs(bf, out);
        // This space ends the last control word and is swallowed by the reader; without it, text
        // starting with a letter or digit could be read as part of that word.
        out += ' ';
        QString href;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const QTextCharFormat f = frag.charFormat();
            const QString link = f.isAnchor() ? f.anchorHref() : QString();
            // The field is opened and closed only when the target changes. A link with one bold
            // word is several fragments with the same href, and they all stay inside one field;
            // two different links side by side close the first before opening the second.
            if (link != href) {
                // The three braces close the inner result group, \fldrslt and \field; the \fldinst
                // group was already closed when the link was opened.
                if (!href.isEmpty())
                    out += "}}}";
                if (!link.isEmpty())
                    out += "{\\field{\\*\\fldinst{HYPERLINK " + LinkArgument(link) + "}}{\\fldrslt{";
                href = link;
            }
            WriteRun(f, frag.text(), out);
        }
        // A link that runs to the end of the paragraph is still open here, and leaving it so would
        // unbalance the braces of the rest of the document.
        if (!href.isEmpty())
            out += "}}}";
    }

    // Line spacing, tab stops, a background, and the settings the reader kept on the block.
    void WriteSpacingAndTabs(const QTextBlockFormat& bf, QByteArray& out)
    {
        const double h = bf.lineHeight();
        // The one height value is a percentage for proportional spacing and pixels for the other
        // types, so both conversions are made and the switch picks one. With \slmult1 the unit is
        // 1/240 of a line: 150 percent gives 360, and 100 percent gives 240, which is single
        // spacing and is left out.
        const qint64 lines = std::lround(h * 240 / 100), twips = std::lround(h * TwipsPerPixel);
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            if (lines > 0 && lines != 240)
                out += "\\sl" + QByteArray::number(lines) + "\\slmult1";
            break;
        case QTextBlockFormat::FixedHeight:
            // The sign carries the meaning: a negative \sl is an exact height, a positive one a
            // minimum. 20 pixels are \sl-300 here and \sl300 for MinimumHeight.
            if (twips > 0)
                out += "\\sl-" + QByteArray::number(twips) + "\\slmult0";
            break;
        case QTextBlockFormat::MinimumHeight:
            if (twips > 0)
                out += "\\sl" + QByteArray::number(twips) + "\\slmult0";
            break;
        default:
            break;
        }
        // The kept strings come in three shapes: a word, a colon and a tab position in twips; a
        // word, a # and a colour; or a bare word. They are written without escaping, so the
        // property must hold only plain control words, without their backslash.
        const QStringList kept = bf.property(ParagraphWords).toStringList();
        QHash<qint64, QByteArray> leaders;
        // Leaders are keyed by position so that each can be put with its tab below. For example,
        // "tldot:1440" is stored as tldot under 1440; if two share a position, the later one
        // stays.
        for (const QString& k : kept)
            if (const qsizetype c = k.indexOf(u':'); c > 0)
                leaders.insert(k.mid(c + 1).toLongLong(), k.left(c).toLatin1());
        for (const QTextOption::Tab& t : bf.tabPositions()) {
            // The leader lookup needs the exact twip value, so the position is rounded to a whole
            // number first: a tab at 96 pixels looks under 1440.
            const qint64 at = std::lround(t.position * TwipsPerPixel);
            if (t.type == QTextOption::RightTab)
                out += "\\tqr";
            else if (t.type == QTextOption::CenterTab)
                out += "\\tqc";
            else if (t.type == QTextOption::DelimiterTab)
                out += "\\tqdec";
            // The alignment and leader words apply to the \tx that follows them, so both must come
            // before it.
            if (const auto it = leaders.constFind(at); it != leaders.constEnd())
                out += "\\" + *it;
            out += "\\tx" + QByteArray::number(at);
        }
        if (bf.hasProperty(QTextFormat::BackgroundBrush) && bf.background().style() != Qt::NoBrush)
            out += "\\cbpat" + QByteArray::number(ColourIndex(bf.background().color()));
        for (const QString& k : kept) {
            if (k.contains(u':'))
                continue; // a leader, written with its tab
            // The colour itself is kept, not an index, because an index means something only
            // within one file's table. With pure red as the first colour here, a word followed by
            // #ff0000 is written as the word followed by 1. A # in first place or an unreadable
            // colour writes nothing.
            const qsizetype hash = k.indexOf(u'#');
            const QColor c = hash > 0 ? QColor(k.mid(hash)) : QColor();
            if (hash > 0 && c.isValid())
                out += "\\" + k.left(hash).toLatin1() + QByteArray::number(ColourIndex(c));
            else if (hash < 0)
                out += "\\" + k.toLatin1();
        }
    }

    // A link's target as the HYPERLINK field takes it: a place in the document after \l.
    static QByteArray LinkArgument(const QString& href)
    {
        auto quoted = [](QString s) {
            // A backslash is doubled here for the field's own syntax, and Escaped doubles each
            // again for RTF, so one in the target becomes four in the file. A quote would end the
            // argument early and goes out as %22.
            s.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(u'"', QLatin1String("%22"));
            return '"' + Escaped(s, false) + '"';
        };
        // "#top" becomes \\l "top" in the file, which RTF reads as the switch \l with the name
        // top.
        if (href.startsWith(u'#'))
            return "\\\\l " + quoted(href.mid(1));
        return quoted(href);
    }

    // The paragraph's marker the old way: its text for readers that only show it, and the
    // numbering that makes it.
    void WriteNumbering(const QTextList* list, const QTextBlock& block, QByteArray& out)
    {
        const QTextListFormat lf = list->format();
        const QTextListFormat::Style style = lf.style();
        const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                            style == QTextListFormat::ListSquare || style == QTextListFormat::ListStyleUndefined;
        // Bullets need no number, prefix or suffix and return early; an undefined style counts as
        // a disc.
        if (bullet) {
            // The mark and its font belong together: byte b7 is a round bullet in Symbol and a7 a
            // square in Wingdings, while in an ordinary text font the same bytes are other
            // characters.
            QByteArray mark = "\\'b7";
            int font = FontIndex(QStringLiteral("Symbol"));
            if (style == QTextListFormat::ListCircle) {
                mark = "o";
                font = FontIndex(QStringLiteral("Courier New"));
            } else if (style == QTextListFormat::ListSquare) {
                mark = "\\'a7";
                font = FontIndex(QStringLiteral("Wingdings"));
            }
            const QByteArray f = QByteArray::number(font);
            out += "{\\pntext\\f" + f + " " + mark + "\\tab}{\\*\\pn\\pnlvlblt\\pnf" + f + "\\pnindent0{\\pntxtb " + mark + "}}";
            return;
        }
        // Decimal and any style not listed below use \pndec, just as Numeral falls back to plain
        // digits, so the shown text and the numbering agree.
        const char* kind = "\\pndec";
        switch (style) {
        case QTextListFormat::ListLowerAlpha: kind = "\\pnlcltr"; break;
        case QTextListFormat::ListUpperAlpha: kind = "\\pnucltr"; break;
        case QTextListFormat::ListLowerRoman: kind = "\\pnlcrm"; break;
        case QTextListFormat::ListUpperRoman: kind = "\\pnucrm"; break;
        default: break;
        }
        // itemNumber counts from 0, so in a list starting at 3 the second item is 3 + 1 = 4.
        // \pntext shows that 4, while \pnstart repeats the list's start, 3, in every item.
        const int start = lf.hasProperty(ListStart) ? lf.intProperty(ListStart) : 1;
        // Qt ends a number with a full stop unless the list says otherwise.
        const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
        const QString number = Numeral(style, start + list->itemNumber(block));
        const QByteArray f = QByteArray::number(FontIndex(defaultFamily_));
        out += "{\\pntext\\f" + f + " " + Escaped(lf.numberPrefix() + number + suffix, false) +
               "\\tab}{\\*\\pn\\pnlvlbody\\pnf" + f + "\\pnindent0\\pnstart" + QByteArray::number(start) + kind;
        if (!lf.numberPrefix().isEmpty())
            out += "{\\pntxtb " + Escaped(lf.numberPrefix(), false) + "}";
        out += "{\\pntxta " + Escaped(suffix, false) + "}}";
    }

    // Each run is a group of its own, so its settings end at the closing brace and no word is
    // needed to switch bold or a colour off again.
    void WriteRun(const QTextCharFormat& f, const QString& text, QByteArray& out)
    {
        // Qt stores an inline image as one placeholder character and merges neighbours of equal
        // format into one fragment. Three identical icons in a row arrive as one text of three
        // characters, so the picture is written once for each.
        if (f.isImageFormat()) {
            for (qsizetype i = 0; i < text.size(); ++i)
                WritePicture(f.toImageFormat(), out);
            return;
        }
        // Only the first family in the list is written; a run that names none takes the document's
        // default.
        QString family = f.fontFamilies().toStringList().value(0);
        if (family.isEmpty())
            family = defaultFamily_;
        out += "{\\f" + QByteArray::number(FontIndex(family));
        const double pt = f.fontPointSize();
        // \fs counts half points, so 10.5 points give \fs21. A size of 0 means the format sets no
        // point size, and the reader's default applies.
        if (pt > 0)
            out += "\\fs" + QByteArray::number(int(std::lround(pt * 2)));
        // RTF bold is only on or off, so weights from DemiBold up count as bold and lighter ones
        // as normal.
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontUnderline())
            out += "\\ul";
        if (f.fontStrikeOut())
            out += "\\strike";
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        // A brush with no style still answers with a colour when asked, so the style is tested
        // before ColourIndex can put a colour nobody sees into the table.
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(ColourIndex(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(ColourIndex(f.background().color()));
        out += ' ';
        out += Escaped(text, true);
        out += '}';
    }

    // A picture kept as it was read, or the document's image as PNG.
    void WritePicture(const QTextImageFormat& f, QByteArray& out)
    {
        // These bytes are copied unescaped, so the property must hold a complete RTF picture with
        // balanced braces.
        const QByteArray original = f.property(OriginalPicture).toByteArray();
        if (!original.isEmpty()) {
            out += original;
            return;
        }
        const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        // The resource may be held as a pixmap or as an image. If neither yields a picture, or PNG
        // encoding fails, nothing is written and the rest of the paragraph goes on.
        const QImage image = v.typeId() == QMetaType::QPixmap ? v.value<QPixmap>().toImage() : v.value<QImage>();
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        // \picw and \pich give the image's own pixels, the goal words the size to show in twips.
        // An image 200 pixels wide set to a width of 100 gives \picw200 and \picwgoal1500; without
        // a set size it is shown at its own.
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        out += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
               QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qint64(std::lround(w * TwipsPerPixel))) +
               "\\pichgoal" + QByteArray::number(qint64(std::lround(h * TwipsPerPixel))) + "\r\n";
        const QByteArray hex = png.toHex();
        // Lines of 128 hex digits hold 64 bytes each, and mid cuts the last one short; readers
        // ignore line breaks inside the hex data.
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + "\r\n";
        out += '}';
    }

    // An item's number in the list's style: 1, a, A, i, I.
    static QString Numeral(QTextListFormat::Style style, int n)
    {
        // Zero and negative numbers, possible when a list starts below 1, have no letter or roman
        // form and stay as digits.
        if (n <= 0 || style == QTextListFormat::ListDecimal)
            return QString::number(n);
        if (style == QTextListFormat::ListLowerAlpha || style == QTextListFormat::ListUpperAlpha) {
            QString s;
            // Letters have no zero, hence the k - 1. For 28, 27 % 26 = 1 gives b and 27 / 26 = 1
            // leaves one more round, which gives a: "ab". 26 gives z and stops.
            for (int k = n; k > 0; k = (k - 1) / 26)
                s.prepend(QChar(u'a' + (k - 1) % 26));
            return style == QTextListFormat::ListUpperAlpha ? s.toUpper() : s;
        }
        if (style == QTextListFormat::ListLowerRoman || style == QTextListFormat::ListUpperRoman) {
            // Thousands are written as repeated m, so large values stay as digits.
            if (n >= 5000)
                return QString::number(n);
            static const std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                {100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
            QString s;
            // Takes the largest value that still fits, so the table must stay in falling order
            // with pairs such as cm before d. 1994 goes m, cm, xc, iv: "mcmxciv".
            for (const auto& [value, text] : digits)
                for (; n >= value; n -= value)
                    s += QLatin1String(text);
            return style == QTextListFormat::ListUpperRoman ? s.toUpper() : s;
        }
        return QString::number(n);
    }

    // ASCII as it is, the code page's characters as \'hh, the rest as \uN with "?" for
    // readers that do not know \u.
    static QByteArray Escaped(const QString& text, bool body)
    {
        QByteArray out;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u == u'\\' || u == u'{' || u == u'}') {
                out += '\\';
                out += char(u);
            } else if (u >= 0x20 && u < 0x7F) {
                out += char(u);
            } else if (body && u == u'\t') {
                out += "\\tab ";
            } else if (body && u == QChar::LineSeparator) {
                out += "\\line ";
            } else if (u == 0x00A0) {
                out += "\\~";
            } else if (u == QChar::ObjectReplacementCharacter || u < 0x20) {
                // an object's place holder or a control character: nothing to write
            } else {
                const QByteArray b = AnsiFromString(QString(ch));
                // The round trip catches a conversion that put a substitute in place of a
                // character the code page lacks; only an exact match may use the byte form. In
                // code page 1252, é becomes \'e9.
                if (b.size() == 1 && static_cast<uchar>(b.at(0)) >= 0x80 && AnsiToString(b) == QString(ch)) {
                    out += "\\'" + b.toHex();
                } else {
                    out += "\\u" + QByteArray::number(int(static_cast<qint16>(u))) + "?";
                }
            }
        }
        return out;
    }

    // Finds the family by exact name or appends it, so asking is also what puts a font in the
    // table.
    int FontIndex(const QString& family)
    {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == family)
                return int(i);
        fonts_.push_back(family);
        return int(fonts_.size() - 1);
    }

    // Counts from 1, as entry 0 is the automatic colour. Comparing rgb() leaves transparency out,
    // so half-transparent and solid red share one entry.
    int ColourIndex(const QColor& c)
    {
        const QColor rgb = c.toRgb();
        for (size_t i = 0; i < colours_.size(); ++i)
            if (colours_[i].rgb() == rgb.rgb())
                return int(i + 1);
        colours_.push_back(rgb);
        return int(colours_.size());
    }

    const QTextDocument& doc_;
    QString defaultFamily_;
    std::vector<QString> fonts_;
    std::vector<QColor> colours_;
};

} // namespace

// A fresh writer for each call keeps one document's fonts and colours out of the next.
QByteArray Write(const QTextDocument& document)
{
    return TWriter(document).Run();
}

} // namespace Rtf
