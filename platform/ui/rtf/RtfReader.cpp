// The RTF reader: a tokenizer over the bytes and a group stack of character and paragraph
// states, inserting runs of text through a cursor.
#include "platform/ui/rtf/Rtf.h"

#include "platform/rtl/AnsiCodec.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <cctype>
#include <vector>

namespace Rtf {

namespace {

constexpr int MaxDepth = 256;  // deeper groups are read as if flat
constexpr int TwipsPerPixel = 15;
constexpr int ListTwips = 720; // a list level's indent; its marker hangs half of it

enum class Dest { Text, FontTable, ColorTable, Skip, Picture, Container, FieldInst, Pn, PnText, ListText };

struct CharState
{
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int Font = -1;
    int HalfPoints = 0;  // 0: the document's size
    int Fore = 0, Back = 0; // colour table entries; 0: automatic
    int VAlign = 0;      // 1 super, -1 sub
    QString Href;        // inside a hyperlink's result
};

// The old paragraph numbering ({\*\pn …}): a bullet or a number kept by the paragraph.
struct PnState
{
    QTextListFormat::Style Style = QTextListFormat::ListStyleUndefined; // undefined: no list
    int Level = 0;      // \pnlvlN; 0 the body level
    int Start = 1;
    bool Cont = false;  // \pnlvlcont: a paragraph of the item above, with no marker
    QString Before, After; // \pntxtb, \pntxta
};

struct ParaState
{
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0; // twips
    bool InTable = false;
    PnState Pn;
};

struct GroupState
{
    Dest Destination = Dest::Text;
    CharState Char;
    ParaState Para;
    int Uc = 1;
    qsizetype Start = 0; // where the group's "{" is
    bool PnAfter = false; // in \pntxta rather than \pntxtb
};

// A table cell as its row defines it: where it ends and how it joins its neighbours.
struct CellDef
{
    int Right = 0;        // \cellx, twips
    int HMerge = 0, VMerge = 0; // 1 first of a merge, 2 merged into the one before
};

// A field being read: its instruction and, once known, the link it makes.
struct Field
{
    int Depth = 0;
    QString Instruction;
    bool Result = false;
};

// A picture group as it is read: its kind, sizes and data.
struct Picture
{
    QByteArray Kind;          // "pngblip", "jpegblip", "wmetafile"… empty: none said
    int W = 0, H = 0;         // \picw \pich
    int WGoal = 0, HGoal = 0; // twips
    int ScaleX = 100, ScaleY = 100;
    QByteArray Hex, Binary;
};

// An object or shape whose content is not ours: only a picture of it, its result, is shown.
struct Container
{
    int Depth = 0;
    QString Name;
    bool HasResult = false;
};

// Destinations whose content is not document text.
bool SkippedDestination(const QByteArray& word)
{
    static const QSet<QByteArray> skipped = {
        "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr", "headerf",
        "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
        "pgdsctbl", "footnote", "annotation", "xe", "tc", "txe", "shp", "shpinst", "nonshppict",
        "bkmkstart", "bkmkend", "template", "private", "mmathPr", "pntext", "pntxta", "pntxtb"};
    return skipped.contains(word);
}

// What a skipped destination takes away from the document's content, as the loss notice
// names it; empty when nothing a reader would miss goes.
QString LostKind(const QByteArray& word)
{
    if (word.startsWith("header") || word.startsWith("footer"))
        return QStringLiteral("header");
    if (word == "footnote")
        return QStringLiteral("footnote");
    if (word == "annotation")
        return QStringLiteral("annotation");
    if (word == "bkmkstart")
        return QStringLiteral("bookmark");
    if (word == "xe" || word == "tc")
        return QStringLiteral("index");
    return QString();
}

// A field's instruction, when it is a link: its target; empty otherwise.
QString HyperlinkTarget(const QString& instruction)
{
    const QString in = instruction.trimmed();
    if (!in.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    QString target, local;
    // Arguments are quoted or bare; \l names a place in a document, \o a tip, \t a frame.
    const QString rest = in.mid(9);
    QString pendingSwitch;
    for (qsizetype i = 0; i < rest.size();) {
        if (rest.at(i).isSpace()) { ++i; continue; }
        QString arg;
        bool isSwitch = false;
        if (rest.at(i) == u'"') {
            const qsizetype end = rest.indexOf(u'"', i + 1);
            arg = rest.mid(i + 1, (end < 0 ? rest.size() : end) - i - 1);
            i = end < 0 ? rest.size() : end + 1;
        } else {
            qsizetype end = i;
            while (end < rest.size() && !rest.at(end).isSpace())
                ++end;
            arg = rest.mid(i, end - i);
            isSwitch = arg.startsWith(u'\\');
            i = end;
        }
        if (isSwitch) {
            pendingSwitch = arg.mid(1).toLower();
            continue;
        }
        if (pendingSwitch == QLatin1String("l"))
            local = arg;
        else if (pendingSwitch.isEmpty() && target.isEmpty())
            target = arg;
        pendingSwitch.clear();
    }
    // A field doubles a backslash of a path inside the quotes.
    target.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (!local.isEmpty())
        target += u'#' + local;
    return target;
}

QTextListFormat::Style PnStyle(const QByteArray& word)
{
    if (word == "pndec" || word == "pncard" || word == "pnord" || word == "pnordt" || word == "pncardt")
        return QTextListFormat::ListDecimal;
    if (word == "pnucltr") return QTextListFormat::ListUpperAlpha;
    if (word == "pnlcltr") return QTextListFormat::ListLowerAlpha;
    if (word == "pnucrm") return QTextListFormat::ListUpperRoman;
    if (word == "pnlcrm") return QTextListFormat::ListLowerRoman;
    return QTextListFormat::ListStyleUndefined;
}

// Groups that hold a foreign object and, maybe, a picture of it.
bool ContainerDestination(const QByteArray& word)
{
    return word == "object" || word == "shp";
}

class TReader
{
public:
    TReader(const QByteArray& in, QTextDocument& doc) : in_(in), doc_(doc), cursor_(&doc) {}

    ReadReport Run()
    {
        groups_.push_back(GroupState{});
        while (pos_ < in_.size() && !done_)
            Step();
        Flush();
        if (depth_ > 0)
            report_.Ok = false;
        Finish();
        return report_;
    }

private:
    GroupState& Top() { return groups_.back(); }

    void Step()
    {
        const char c = in_.at(pos_);
        if (c == '{') {
            ++pos_;
            Flush();
            ++depth_;
            if (depth_ < MaxDepth) {
                groups_.push_back(Top());
                Top().Start = pos_ - 1;
            } else {
                ++flat_;
            }
            skip_ = 0;
        } else if (c == '}') {
            ++pos_;
            Flush();
            EndGroup();
            skip_ = 0;
        } else if (c == '\\') {
            ControlWord();
        } else if (c == '\r' || c == '\n') {
            ++pos_;
        } else {
            ++pos_;
            Text(QChar(static_cast<uchar>(c) < 0x80 ? QChar(c) : AnsiToString(&c, 1).at(0)));
        }
    }

    void EndGroup()
    {
        if (depth_ == 0) {
            done_ = true; // the document's own group closed: anything after it is not RTF
            return;
        }
        --depth_;
        if (flat_ > 0) {
            --flat_;
            return;
        }
        const GroupState ended = Top();
        groups_.pop_back();
        if (ended.Destination == Dest::FontTable && Top().Destination != Dest::FontTable)
            fontEntry_ = -1;
        if (pictDepth_ == depth_ + 1) {
            pictDepth_ = 0;
            InsertPicture(ended.Start);
        }
        if (ended.Destination == Dest::PnText || (ended.Destination == Dest::Pn && Top().Destination != Dest::PnText))
            Top().Para.Pn = ended.Para.Pn; // what the numbering group said holds for its paragraph
        if (!fields_.empty() && fields_.back().Depth == depth_ + 1) {
            const Field f = fields_.back();
            fields_.pop_back();
            if (!f.Instruction.trimmed().isEmpty() && HyperlinkTarget(f.Instruction).isEmpty())
                Lost(QStringLiteral("field"));
        }
        if (!containers_.empty() && containers_.back().Depth == depth_ + 1) {
            if (!containers_.back().HasResult && !report_.Dropped.contains(containers_.back().Name))
                report_.Dropped << containers_.back().Name;
            containers_.pop_back();
        }
    }

    void ControlWord()
    {
        ++pos_; // the backslash
        if (pos_ >= in_.size())
            return;
        const char d = in_.at(pos_);
        if (!IsLetter(d)) {
            ++pos_;
            switch (d) {
            case '\\': case '{': case '}':
                Text(QChar(d));
                return;
            case '\'': {
                bool ok = false;
                const int b = in_.mid(pos_, 2).toInt(&ok, 16);
                pos_ += 2;
                if (ok) {
                    const char byte = static_cast<char>(b);
                    Text(AnsiToString(&byte, 1).at(0));
                }
                return;
            }
            case '*':
                Flush();
                if (Top().Destination == Dest::Text || Top().Destination == Dest::Picture ||
                    Top().Destination == Dest::Container || Top().Destination == Dest::FieldInst ||
                    Top().Destination == Dest::Pn)
                    starred_ = true;
                return;
            case '~': Text(QChar(0x00A0)); return;
            case '_': Text(QChar(0x2011)); return;
            case '-': return;
            case '\r': case '\n':
                Word("par", false, 0);
                return;
            case '\t':
                Text(QChar(u'\t'));
                return;
            default:
                return;
            }
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && IsLetter(in_.at(pos_)) && pos_ - start < 32)
            ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        bool hasNumber = false;
        qint64 number = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_.at(pos_) == '-') {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < in_.size() && in_.at(pos_) >= '0' && in_.at(pos_) <= '9') {
            if (digits++ < 10)
                number = number * 10 + (in_.at(pos_) - '0');
            hasNumber = true;
            ++pos_;
        }
        number = std::clamp<qint64>(negative ? -number : number, -2147483647LL, 2147483647LL);
        if (pos_ < in_.size() && in_.at(pos_) == ' ')
            ++pos_;
        if (word == "bin") {
            // Raw bytes follow; they are never text, but they may be a picture's data.
            const qint64 n = std::clamp<qint64>(number, 0, in_.size() - pos_);
            if (Top().Destination == Dest::Picture && picture_.Hex.isEmpty())
                picture_.Binary += in_.mid(pos_, n);
            pos_ += n;
            return;
        }
        if (word != "u")
            skip_ = 0;
        Word(word, hasNumber, static_cast<int>(number));
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // A control word; starred_ says "\*" came just before it.
    void Word(const QByteArray& w, bool hasNumber, int n)
    {
        const bool starred = starred_;
        starred_ = false;
        GroupState& g = Top();
        if (g.Destination == Dest::Skip)
            return;
        if (w == "u") {
            if (g.Destination != Dest::Text && g.Destination != Dest::FieldInst && g.Destination != Dest::PnText)
                return;
            Text(QChar(static_cast<char16_t>(n < 0 ? n + 65536 : n)));
            skip_ = g.Uc;
            return;
        }
        Flush();
        if (g.Destination == Dest::Picture) {
            PictureWord(g, w, starred, hasNumber, n);
            return;
        }
        if (g.Destination == Dest::Container) {
            if (w == "result" || w == "shprslt") {
                g.Destination = Dest::Text;
                containers_.back().HasResult = true;
            } else if (starred || SkippedDestination(w) || w == "pict" || ContainerDestination(w)) {
                g.Destination = Dest::Skip;
            }
            return;
        }
        if (g.Destination == Dest::FontTable) {
            if (w == "f")
                fontEntry_ = n;
            else if (w == "fcharset" || w == "fnil" || w == "froman" || w == "fswiss" || w == "fmodern" ||
                     w == "fscript" || w == "fdecor" || w == "ftech" || w == "fbidi" || w == "fprq")
                ;
            else if (starred || SkippedDestination(w) || w == "panose" || w == "falt")
                g.Destination = Dest::Skip;
            return;
        }
        if (g.Destination == Dest::ColorTable) {
            if (w == "red") { colour_.setRed(std::clamp(n, 0, 255)); colourSet_ = true; }
            else if (w == "green") { colour_.setGreen(std::clamp(n, 0, 255)); colourSet_ = true; }
            else if (w == "blue") { colour_.setBlue(std::clamp(n, 0, 255)); colourSet_ = true; }
            return;
        }
        if (g.Destination == Dest::FieldInst || g.Destination == Dest::PnText) {
            if (starred || SkippedDestination(w))
                g.Destination = Dest::Skip;
            return;
        }
        if (g.Destination == Dest::Pn) {
            PnWord(g, w, starred, hasNumber, n);
            return;
        }
        if (g.Destination == Dest::ListText) {
            if (w == "tab") listText_ += u'\t';
            else if (w == "bullet") listText_ += QChar(0x2022);
            else if (starred || SkippedDestination(w)) g.Destination = Dest::Skip;
            return;
        }
        if (w == "fonttbl") { g.Destination = Dest::FontTable; fontEntry_ = -1; return; }
        if (w == "colortbl") { g.Destination = Dest::ColorTable; colours_.clear(); colour_ = QColor(0, 0, 0); colourSet_ = false; return; }
        if (w == "pict" && pictDepth_ == 0 && flat_ == 0) {
            g.Destination = Dest::Picture;
            pictDepth_ = depth_;
            picture_ = Picture{};
            return;
        }
        if (ContainerDestination(w) && flat_ == 0) {
            g.Destination = Dest::Container;
            containers_.push_back(Container{depth_, QString::fromLatin1(w), false});
            return;
        }
        if (w == "shppict")
            return; // the picture inside is read; its "nonshppict" twin is skipped
        if (w == "field" && flat_ == 0) {
            fields_.push_back(Field{depth_, QString(), false});
            return;
        }
        if (w == "fldinst") {
            g.Destination = fields_.empty() ? Dest::Skip : Dest::FieldInst;
            return;
        }
        if (w == "fldrslt") {
            if (!fields_.empty()) {
                fields_.back().Result = true;
                const QString href = HyperlinkTarget(fields_.back().Instruction);
                if (!href.isEmpty())
                    g.Char.Href = href;
            }
            return;
        }
        if (w == "listtext") {
            // A list's marker as text, for readers without lists: shown as it is, unless the
            // paragraph numbers itself the old way too.
            g.Destination = Dest::ListText;
            listText_.clear();
            return;
        }
        if (w == "pn") {
            g.Destination = Dest::Pn;
            g.Para.Pn = PnState{};
            return;
        }
        if (SkippedDestination(w)) {
            // Word processors mark places of their own with bookmarks named "_…"; those are no loss.
            if (w != "bkmkstart" || pos_ >= in_.size() || in_.at(pos_) != '_')
                Lost(LostKind(w));
            g.Destination = Dest::Skip;
            return;
        }
        CharState& ch = g.Char;
        ParaState& pa = g.Para;
        const bool on = !hasNumber || n != 0;
        if (w == "par") Paragraph();
        else if (w == "line") Text(QChar(QChar::LineSeparator));
        else if (w == "tab") Text(QChar(u'\t'));
        else if (w == "emdash") Text(QChar(0x2014));
        else if (w == "endash") Text(QChar(0x2013));
        else if (w == "bullet") Text(QChar(0x2022));
        else if (w == "lquote") Text(QChar(0x2018));
        else if (w == "rquote") Text(QChar(0x2019));
        else if (w == "ldblquote") Text(QChar(0x201C));
        else if (w == "rdblquote") Text(QChar(0x201D));
        else if (w == "uc") g.Uc = std::clamp(hasNumber ? n : 1, 0, 8);
        else if (w == "deff") defaultFont_ = n;
        else if (w == "plain") ch = CharState{};
        else if (w == "b") ch.Bold = on;
        else if (w == "i") ch.Italic = on;
        else if (w == "ul") ch.Underline = on;
        else if (w == "ulnone") ch.Underline = false;
        else if (w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulwave" || w == "ulth") ch.Underline = on;
        else if (w == "strike") ch.Strike = on;
        else if (w == "f") ch.Font = n;
        else if (w == "fs") ch.HalfPoints = std::clamp(n, 0, 3276);
        else if (w == "cf") ch.Fore = n;
        else if (w == "cb" || w == "highlight" || w == "chcbpat") ch.Back = n;
        else if (w == "super") ch.VAlign = on ? 1 : 0;
        else if (w == "sub") ch.VAlign = on ? -1 : 0;
        else if (w == "nosupersub") ch.VAlign = 0;
        else if (w == "pard") pa = ParaState{};
        else if (w == "ql") pa.Align = Qt::AlignLeft;
        else if (w == "qc") pa.Align = Qt::AlignHCenter;
        else if (w == "qr") pa.Align = Qt::AlignRight;
        else if (w == "qj") pa.Align = Qt::AlignJustify;
        else if (w == "li") pa.Left = n;
        else if (w == "ri") pa.Right = n;
        else if (w == "fi") pa.First = n;
        else if (w == "sb") pa.Before = n;
        else if (w == "sa") pa.After = n;
        else if (w == "intbl") pa.InTable = true;
        else if (w == "trowd") { cellx_ = 0; rowDefs_.clear(); cellDef_ = CellDef{}; trLeft_ = 0; }
        else if (w == "trleft") trLeft_ = n;
        else if (w == "clmgf") cellDef_.HMerge = 1;
        else if (w == "clmrg") cellDef_.HMerge = 2;
        else if (w == "clvmgf") cellDef_.VMerge = 1;
        else if (w == "clvmrg") cellDef_.VMerge = 2;
        else if (w == "cellx") {
            ++cellx_;
            cellDef_.Right = n;
            if (rowDefs_.size() < 1000)
                rowDefs_.push_back(cellDef_);
            cellDef_ = CellDef{};
        }
        else if (w == "cell") Cell();
        else if (w == "row") Row();
        else if (w == "nestcell" || w == "nestrow") {
            // A table inside a cell: its cells are kept as text of the outer one.
            Lost(QStringLiteral("nestedtable"));
            if (w == "nestcell")
                Text(QChar(u'\t'));
            else
                Paragraph();
        }
        else if (starred)
            g.Destination = Dest::Skip; // an optional destination this reader does not know
    }

    void Text(QChar c)
    {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        GroupState& g = Top();
        switch (g.Destination) {
        case Dest::Text:
            pending_ += c;
            return;
        case Dest::FontTable:
            if (c == u';') {
                if (fontEntry_ >= 0)
                    fonts_.insert(fontEntry_, fontName_.trimmed());
                fontName_.clear();
            } else {
                fontName_ += c;
            }
            return;
        case Dest::ColorTable:
            if (c == u';') {
                colours_.push_back(colourSet_ ? colour_ : QColor());
                colour_ = QColor(0, 0, 0);
                colourSet_ = false;
            }
            return;
        case Dest::Picture:
            if (std::isxdigit(static_cast<unsigned char>(c.toLatin1())) && picture_.Binary.isEmpty())
                picture_.Hex += c.toLatin1();
            return;
        case Dest::FieldInst:
            if (!fields_.empty() && fields_.back().Instruction.size() < 4096)
                fields_.back().Instruction += c;
            return;
        case Dest::PnText:
            (g.PnAfter ? g.Para.Pn.After : g.Para.Pn.Before) += c;
            return;
        case Dest::ListText:
            if (listText_.size() < 256)
                listText_ += c;
            return;
        case Dest::Skip:
        case Dest::Container:
        case Dest::Pn:
            return;
        }
    }

    void Lost(const QString& kind)
    {
        if (!kind.isEmpty() && !report_.Dropped.contains(kind))
            report_.Dropped << kind;
    }

    void PnWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n)
    {
        PnState& pn = g.Para.Pn;
        if (w == "pnlvlblt") { pn.Style = QTextListFormat::ListDisc; pn.Level = 0; }
        else if (w == "pnlvlbody") pn.Level = 0;
        else if (w == "pnlvl" && hasNumber) pn.Level = std::clamp(n, 1, 9);
        else if (w == "pnlvlcont") pn.Cont = true;
        else if (PnStyle(w) != QTextListFormat::ListStyleUndefined) pn.Style = PnStyle(w);
        else if (w == "pnstart") pn.Start = std::clamp(hasNumber ? n : 1, 0, 32767);
        else if (w == "pntxta" || w == "pntxtb") {
            g.Destination = Dest::PnText;
            g.PnAfter = w == "pntxta";
            (g.PnAfter ? pn.After : pn.Before).clear();
        } else if (starred || SkippedDestination(w))
            g.Destination = Dest::Skip;
    }

    void PictureWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n)
    {
        static const QSet<QByteArray> kinds = {"pngblip", "jpegblip", "emfblip", "wmetafile", "dibitmap",
                                               "wbitmap", "macpict", "pmmetafile"};
        if (kinds.contains(w)) picture_.Kind = w;
        else if (w == "picw") picture_.W = n;
        else if (w == "pich") picture_.H = n;
        else if (w == "picwgoal") picture_.WGoal = n;
        else if (w == "pichgoal") picture_.HGoal = n;
        else if (w == "picscalex" && hasNumber) picture_.ScaleX = n;
        else if (w == "picscaley" && hasNumber) picture_.ScaleY = n;
        else if (starred || SkippedDestination(w) || w == "picprop")
            g.Destination = Dest::Skip;
    }

    // The picture just read goes into the document as an image. One we cannot show keeps its
    // group's bytes behind a placeholder, so a save writes it back as it came.
    void InsertPicture(qsizetype start)
    {
        QImage image;
        if (picture_.Kind == "pngblip" || picture_.Kind == "jpegblip") {
            const QByteArray data = picture_.Binary.isEmpty() ? QByteArray::fromHex(picture_.Hex) : picture_.Binary;
            image.loadFromData(data, picture_.Kind == "pngblip" ? "PNG" : "JPEG");
        }
        auto goal = [](int twips, int scale) { return twips * std::clamp(scale, 1, 1000) / 100.0 / TwipsPerPixel; };
        double w = picture_.WGoal > 0 ? goal(picture_.WGoal, picture_.ScaleX) : 0;
        double h = picture_.HGoal > 0 ? goal(picture_.HGoal, picture_.ScaleY) : 0;
        QTextImageFormat f;
        if (image.isNull()) {
            if (w <= 0 || h <= 0)
                w = h = 32;
            image = QImage(std::clamp(int(w), 1, 2000), std::clamp(int(h), 1, 2000), QImage::Format_RGB32);
            image.fill(QColor(0xe0, 0xe0, 0xe0));
            QPainter painter(&image);
            painter.setPen(QColor(0x80, 0x80, 0x80));
            painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
            f.setProperty(OriginalPicture, in_.mid(start, pos_ - start));
        } else if (w <= 0 || h <= 0) {
            w = image.width();
            h = image.height();
        }
        const QString name = QStringLiteral("rtf-picture-%1").arg(++pictures_);
        doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
        f.setName(name);
        f.setWidth(w);
        f.setHeight(h);
        Place();
        cursor_.insertImage(f);
        trailingPar_ = false;
    }

    QTextCharFormat CharFormat(const CharState& ch) const
    {
        QTextCharFormat f;
        if (ch.Bold) f.setFontWeight(QFont::Bold);
        if (ch.Italic) f.setFontItalic(true);
        if (ch.Underline) f.setFontUnderline(true);
        if (ch.Strike) f.setFontStrikeOut(true);
        const int font = ch.Font >= 0 ? ch.Font : defaultFont_;
        if (const auto it = fonts_.constFind(font); it != fonts_.constEnd() && !it->isEmpty())
            f.setFontFamilies(QStringList{*it});
        if (ch.HalfPoints > 0)
            f.setFontPointSize(ch.HalfPoints / 2.0);
        if (ch.Fore > 0 && ch.Fore < static_cast<int>(colours_.size()) && colours_[ch.Fore].isValid())
            f.setForeground(colours_[ch.Fore]);
        if (ch.Back > 0 && ch.Back < static_cast<int>(colours_.size()) && colours_[ch.Back].isValid())
            f.setBackground(colours_[ch.Back]);
        if (ch.VAlign > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (ch.VAlign < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (!ch.Href.isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(ch.Href);
        }
        return f;
    }

    static bool InList(const ParaState& p)
    {
        return p.Pn.Style != QTextListFormat::ListStyleUndefined && !p.Pn.Cont;
    }

    // The level of a list paragraph whose margins are just the indent of that level, which
    // the list shows by itself; 0 when its margins are its own.
    static int MarginLevel(const ParaState& p)
    {
        if (!InList(p) || p.First != -ListTwips / 2 || p.Left <= 0 || p.Left % ListTwips != 0 || p.Left > 9 * ListTwips)
            return 0;
        return p.Left / ListTwips;
    }

    QTextBlockFormat BlockFormat(const ParaState& p) const
    {
        QTextBlockFormat f;
        f.setAlignment(p.Align);
        const bool ownMargins = MarginLevel(p) == 0;
        if (p.Left && ownMargins) f.setLeftMargin(p.Left / double(TwipsPerPixel));
        if (p.Right) f.setRightMargin(p.Right / double(TwipsPerPixel));
        if (p.First && ownMargins) f.setTextIndent(p.First / double(TwipsPerPixel));
        if (p.Before) f.setTopMargin(p.Before / double(TwipsPerPixel));
        if (p.After) f.setBottomMargin(p.After / double(TwipsPerPixel));
        return f;
    }

    // Puts the cursor where the current paragraph's text goes: a table cell or the body.
    void Place()
    {
        const ParaState& p = Top().Para;
        if (p.InTable) {
            if (!table_) {
                // A table starts a block of its own: an empty paragraph just before it would
                // come out as an extra line.
                if (cursor_.block().length() <= 1 && cursor_.block() != doc_.firstBlock()) {
                    QTextCursor before(cursor_);
                    before.movePosition(QTextCursor::PreviousBlock);
                    if (!before.currentTable() && !before.currentFrame()->parentFrame())
                        cursor_.deletePreviousChar();
                }
                QTextTableFormat tf;
                tf.setBorder(1);
                tf.setCellPadding(2);
                tf.setCellSpacing(0);
                table_ = cursor_.insertTable(1, std::max(cellx_, 1), tf);
                tableRows_.clear();
                row_ = 0;
                col_ = 0;
                cellOpen_ = false;
            } else if (rowDone_) {
                table_->appendRows(1);
                ++row_;
                col_ = 0;
                rowDone_ = false;
                cellOpen_ = false;
            }
            if (col_ >= table_->columns())
                table_->appendColumns(col_ - table_->columns() + 1);
            if (!cellOpen_) {
                cursor_ = table_->cellAt(row_, col_).firstCursorPosition();
                cellOpen_ = true;
            }
        } else if (table_) {
            EndTable();
            cursor_.movePosition(QTextCursor::End);
        }
        if (!blockStarted_) {
            SetBlockFormat(p);
            blockStarted_ = true;
            JoinList(p);
            if (!listText_.isEmpty()) {
                if (!InList(p))
                    cursor_.insertText(listText_, CharFormat(Top().Char));
                listText_.clear();
            }
        }
    }

    // The paragraph's settings on the current block, which stays in the list it is in.
    void SetBlockFormat(const ParaState& p)
    {
        QTextBlockFormat f = BlockFormat(p);
        if (const QTextList* list = cursor_.currentList())
            f.setObjectIndex(list->objectIndex());
        cursor_.setBlockFormat(f);
    }

    // A numbered or bulleted paragraph joins the list of the paragraphs just before it that
    // are numbered the same way, or starts one; any other paragraph ends the lists.
    void JoinList(const ParaState& p)
    {
        const PnState& pn = p.Pn;
        if (!InList(p)) {
            if (!pn.Cont)
                lists_.clear();
            return;
        }
        QTextListFormat lf;
        QTextListFormat::Style style = pn.Style;
        const bool bullet = style == QTextListFormat::ListDisc;
        if (bullet) {
            const QString mark = pn.Before.trimmed();
            if (mark == QLatin1String("o"))
                style = QTextListFormat::ListCircle;
            else if (mark == QStringLiteral("§") || mark == QStringLiteral("\u25aa") || mark == QStringLiteral("\u25a0"))
                style = QTextListFormat::ListSquare;
        }
        lf.setStyle(style);
        lf.setIndent(MarginLevel(p) > 0 ? MarginLevel(p) : std::max(1, pn.Level));
        if (!bullet) {
            if (pn.Start != 1)
                lf.setProperty(ListStart, pn.Start);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
            lf.setStart(pn.Start);
#endif
            lf.setNumberPrefix(pn.Before);
            lf.setNumberSuffix(pn.After);
        }
        const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(int(style)).arg(pn.Level).arg(p.Left)
                                .arg(bullet ? QString() : pn.Before, bullet ? QString() : pn.After);
        for (auto& [k, list] : lists_)
            if (k == key && list) {
                list->add(cursor_.block());
                return;
            }
        lists_.emplace_back(key, cursor_.createList(lf));
    }

    // The rows just read give the table its column widths and merged cells.
    void EndTable()
    {
        QTextTable* t = table_;
        table_ = nullptr;
        if (!t)
            return;
        const int rows = t->rows(), cols = t->columns();
        std::vector<const TableRow*> byRow(size_t(rows), nullptr);
        for (const TableRow& r : tableRows_)
            if (r.Row >= 0 && r.Row < rows)
                byRow[size_t(r.Row)] = &r;
        for (const TableRow& r : tableRows_) {
            if (static_cast<int>(r.Cells.size()) != cols)
                continue;
            QList<QTextLength> widths;
            int left = r.Left;
            for (const CellDef& c : r.Cells) {
                widths << QTextLength(QTextLength::FixedLength, std::max(c.Right - left, 1) / double(TwipsPerPixel));
                left = std::max(left, c.Right);
            }
            QTextTableFormat tf = t->format();
            tf.setColumnWidthConstraints(widths);
            t->setFormat(tf);
            break;
        }
        auto def = [&](int row, int col) -> const CellDef* {
            const TableRow* r = byRow[size_t(row)];
            return r && col < static_cast<int>(r->Cells.size()) ? &r->Cells[size_t(col)] : nullptr;
        };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const CellDef* d = def(r, c);
                if (!d || d->HMerge == 2 || d->VMerge == 2)
                    continue;
                int colSpan = 1, rowSpan = 1;
                if (d->HMerge == 1)
                    while (c + colSpan < cols && def(r, c + colSpan) && def(r, c + colSpan)->HMerge == 2)
                        ++colSpan;
                if (d->VMerge == 1)
                    while (r + rowSpan < rows && def(r + rowSpan, c) && def(r + rowSpan, c)->VMerge == 2)
                        ++rowSpan;
                if ((colSpan > 1 || rowSpan > 1) && t->cellAt(r, c).row() == r && t->cellAt(r, c).column() == c)
                    t->mergeCells(r, c, rowSpan, colSpan);
            }
    }

    void Flush()
    {
        if (pending_.isEmpty())
            return;
        Place();
        cursor_.insertText(pending_, CharFormat(Top().Char));
        pending_.clear();
        trailingPar_ = false;
    }

    void Paragraph()
    {
        if (Top().Destination != Dest::Text)
            return;
        Place();
        SetBlockFormat(Top().Para);
        cursor_.insertBlock(BlockFormat(Top().Para), CharFormat(Top().Char));
        blockStarted_ = false; // the next paragraph's own settings apply when it starts
        trailingPar_ = !Top().Para.InTable;
    }

    void Cell()
    {
        if (Top().Destination != Dest::Text)
            return;
        GroupState& g = Top();
        const bool was = g.Para.InTable;
        g.Para.InTable = true; // a cell mark is in a table even when the paragraph did not say so
        Place();
        g.Para.InTable = was;
        ++col_;
        cellOpen_ = false;
        blockStarted_ = false;
        trailingPar_ = false;
    }

    void Row()
    {
        if (!table_)
            return;
        if (!tableRows_.empty() && tableRows_.back().Row == row_)
            tableRows_.pop_back();
        tableRows_.push_back(TableRow{row_, trLeft_, rowDefs_});
        rowDone_ = true;
        cellOpen_ = false;
        blockStarted_ = false;
    }

    void Finish()
    {
        if (table_) {
            EndTable();
            cursor_.movePosition(QTextCursor::End);
        }
        // The last paragraph mark ends the last paragraph; it opens no empty one.
        if (trailingPar_ && cursor_.block().length() <= 1 && cursor_.block() == doc_.lastBlock() &&
            doc_.blockCount() > 1 && !cursor_.currentTable())
            cursor_.deletePreviousChar();
    }

    const QByteArray& in_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    int flat_ = 0;
    bool done_ = false;
    bool starred_ = false;
    int skip_ = 0;
    std::vector<GroupState> groups_;
    QString pending_;
    QHash<int, QString> fonts_;
    int fontEntry_ = -1;
    QString fontName_;
    int defaultFont_ = 0;
    int pictDepth_ = 0; // the depth of the picture group being read; 0: none
    Picture picture_;
    int pictures_ = 0;
    std::vector<Container> containers_;
    std::vector<QColor> colours_;
    QColor colour_{0, 0, 0};
    bool colourSet_ = false;
    int cellx_ = 0;
    std::vector<CellDef> rowDefs_; // the row being defined
    CellDef cellDef_;              // the cell being defined, until its \cellx
    int trLeft_ = 0;
    struct TableRow
    {
        int Row;
        int Left;
        std::vector<CellDef> Cells;
    };
    std::vector<TableRow> tableRows_;
    std::vector<Field> fields_;
    QString listText_; // the marker of a list paragraph about to start
    std::vector<std::pair<QString, QPointer<QTextList>>> lists_;
    QTextTable* table_ = nullptr;
    int row_ = 0, col_ = 0;
    bool rowDone_ = false, cellOpen_ = false;
    bool blockStarted_ = false;
    bool trailingPar_ = false;
    ReadReport report_;
};

} // namespace

bool IsRtf(const QByteArray& bytes)
{
    return bytes.startsWith("{\\rtf");
}

ReadReport Read(const QByteArray& rtf, QTextDocument& document)
{
    document.clear();
    if (!IsRtf(rtf)) {
        // Plain text kept in a rich-text field: UTF-8 when it is valid, else the ANSI code page.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8.decode(rtf);
        document.setPlainText(utf8.hasError() ? AnsiToString(rtf) : text);
        ReadReport r;
        r.Ok = false;
        return r;
    }
    return TReader(rtf, document).Run();
}

QString ToPlainText(const QByteArray& rtf)
{
    QTextDocument doc;
    Read(rtf, doc);
    return doc.toPlainText().remove(QChar::ObjectReplacementCharacter);
}

} // namespace Rtf
