// The RTF writer: a font and a colour table gathered from the document, then each paragraph
// with its runs in groups of their own, tables as rows of cells.
#include "platform/ui/rtf/Rtf.h"

#include "platform/rtl/AnsiCodec.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTextImageFormat>
#include <QUrl>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cmath>
#include <vector>

namespace Rtf {

namespace {

constexpr int TwipsPerPixel = 15;
constexpr int CellTwips = 2000; // a cell's width when the table does not say

class TWriter
{
public:
    explicit TWriter(const QTextDocument& doc) : doc_(doc)
    {
        defaultFamily_ = doc.defaultFont().family();
        FontIndex(defaultFamily_);
    }

    QByteArray Run()
    {
        QByteArray body;
        WriteFrame(doc_.rootFrame(), body);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(qsizetype(i)) + "\\fnil\\fcharset0 " + Escaped(fonts_[i], false) + ";}";
        out += "}";
        if (!colours_.empty()) {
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
    void WriteFrame(const QTextFrame* frame, QByteArray& out)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (const QTextFrame* child = it.currentFrame()) {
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

    void WriteTable(const QTextTable* table, QByteArray& out)
    {
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\trowd\\trgaph108";
            for (int c = 0; c < table->columns(); ++c)
                out += "\\cellx" + QByteArray::number((c + 1) * CellTwips);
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
                        if (!first)
                            out += "\\par ";
                        WriteBlock(b, true, out);
                        first = false;
                    }
                    if (first)
                        out += "\\pard\\intbl";
                }
                out += "\\cell\r\n";
            }
            out += "\\row\r\n";
        }
        out += "\\pard\r\n";
    }

    void WriteBlock(const QTextBlock& block, bool inTable, QByteArray& out)
    {
        const QTextBlockFormat bf = block.blockFormat();
        out += "\\pard";
        if (inTable)
            out += "\\intbl";
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else if (a & (Qt::AlignRight | Qt::AlignTrailing) && !(a & Qt::AlignLeft))
            out += "\\qr";
        else
            out += "\\ql";
        auto twips = [&](const char* word, double px) {
            const long t = std::lround(px * TwipsPerPixel);
            if (t != 0)
                out += QByteArray("\\") + word + QByteArray::number(qint64(t));
        };
        twips("li", bf.leftMargin());
        twips("ri", bf.rightMargin());
        twips("fi", bf.textIndent());
        twips("sb", bf.topMargin());
        twips("sa", bf.bottomMargin());
        out += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.isValid())
                WriteRun(frag.charFormat(), frag.text(), out);
        }
    }

    void WriteRun(const QTextCharFormat& f, const QString& text, QByteArray& out)
    {
        if (f.isImageFormat()) {
            for (qsizetype i = 0; i < text.size(); ++i)
                WritePicture(f.toImageFormat(), out);
            return;
        }
        QString family = f.fontFamilies().toStringList().value(0);
        if (family.isEmpty())
            family = defaultFamily_;
        out += "{\\f" + QByteArray::number(FontIndex(family));
        const double pt = f.fontPointSize();
        if (pt > 0)
            out += "\\fs" + QByteArray::number(int(std::lround(pt * 2)));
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
        const QByteArray original = f.property(OriginalPicture).toByteArray();
        if (!original.isEmpty()) {
            out += original;
            return;
        }
        const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        const QImage image = v.typeId() == QMetaType::QPixmap ? v.value<QPixmap>().toImage() : v.value<QImage>();
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        const double w = f.width() > 0 ? f.width() : image.width();
        const double h = f.height() > 0 ? f.height() : image.height();
        out += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
               QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qint64(std::lround(w * TwipsPerPixel))) +
               "\\pichgoal" + QByteArray::number(qint64(std::lround(h * TwipsPerPixel))) + "\r\n";
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            out += hex.mid(i, 128) + "\r\n";
        out += '}';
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
                if (b.size() == 1 && static_cast<uchar>(b.at(0)) >= 0x80 && AnsiToString(b) == QString(ch)) {
                    out += "\\'" + b.toHex();
                } else {
                    out += "\\u" + QByteArray::number(int(static_cast<qint16>(u))) + "?";
                }
            }
        }
        return out;
    }

    int FontIndex(const QString& family)
    {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == family)
                return int(i);
        fonts_.push_back(family);
        return int(fonts_.size() - 1);
    }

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

QByteArray Write(const QTextDocument& document)
{
    return TWriter(document).Run();
}

} // namespace Rtf
