// The RTF reader: a tokenizer over the bytes and a group stack of character and paragraph
// states; what the words mean for the document is in RtfReaderParagraph.cpp and
// RtfReaderDocument.cpp.
#include "platform/ui/rtf/RtfReaderState.h"

#include "platform/rtl/AnsiCodec.h"

#include <QSet>
#include <QStringDecoder>
#include <QTextDocument>
#include <algorithm>
#include <cctype>

namespace Rtf {

namespace detail {

ReadReport TReader::Run()
{
    // A base state lies below the document's own group, so Top() has something to return before
    // the first brace and after the last.
    groups_.push_back(GroupState{});
    while (pos_ < in_.size() && !done_)
        Step();
    Flush();
    // Groups left open make Ok false, but what was read up to there is still finished into the
    // document.
    if (depth_ > 0)
        report_.Ok = false;
    Finish();
    return report_;
}

void TReader::Step()
{
    const char c = in_.at(pos_);
    if (c == '{') {
        ++pos_;
        // Text collected so far belongs to the state before the brace, so it is written out before
        // the state changes.
        Flush();
        ++depth_;
        if (depth_ < MaxDepth) {
            // The new group starts as a copy of the one around it, which is how formatting is
            // inherited; closing it brings the old values back. From MaxDepth on, groups are
            // merely counted in flat_ and share the deepest state.
            groups_.push_back(Top());
            // The offset of the opening brace, later handed to InsertPicture.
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
        // Line breaks in the file only wrap the source; paragraphs come from \par.
        ++pos_;
    } else {
        ++pos_;
        Text(QChar(static_cast<uchar>(c) < 0x80 ? QChar(c) : AnsiToString(&c, 1).at(0)));
    }
}

void TReader::EndGroup()
{
    if (depth_ == 0) {
        done_ = true; // the document's own group closed: anything after it is not RTF
        return;
    }
    // From here on the group that is closing has depth depth_ + 1, which is what the comparisons
    // below test.
    --depth_;
    // Flattened groups are the innermost ones, so they close first, and they have no state to pop.
    if (flat_ > 0) {
        --flat_;
        return;
    }
    // A copy, as the state is popped before its values are used.
    const GroupState ended = Top();
    groups_.pop_back();
    if (ended.Destination == Dest::FontTable && Top().Destination != Dest::FontTable)
        fontEntry_ = -1;
    // The picture is inserted once its group is complete and popped, so it lands in the state of
    // the surrounding text.
    if (pictDepth_ == depth_ + 1) {
        pictDepth_ = 0;
        InsertPicture(ended.Start);
    }
    // Closing a group throws its paragraph state away, so the numbering is handed outward one
    // level at a time: from the \pntxtb group to \pn, then from \pn to the paragraph.
    if (ended.Destination == Dest::PnText || (ended.Destination == Dest::Pn && Top().Destination != Dest::PnText))
        Top().Para.Pn = ended.Para.Pn; // what the numbering group said holds for its paragraph
    if (!fields_.empty() && fields_.back().Depth == depth_ + 1) {
        const Field f = fields_.back();
        fields_.pop_back();
        // A field with an instruction that is no link is reported; one with an empty instruction
        // is not. The text of its result has been read in either case.
        if (!f.Instruction.trimmed().isEmpty() && HyperlinkTarget(f.Instruction).isEmpty())
            Lost(QStringLiteral("field"));
    }
    if (!containers_.empty() && containers_.back().Depth == depth_ + 1) {
        // An object or shape counts as lost only if no result was found in it.
        if (!containers_.back().HasResult && !report_.Dropped.contains(containers_.back().Name))
            report_.Dropped << containers_.back().Name;
        containers_.pop_back();
    }
}

void TReader::ControlWord()
{
    // A control word is a run of letters, an optional sign and number, and one optional space. A
    // backslash before anything but a letter is a symbol of one character, handled first.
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
            // \* marks the next word as an optional destination. starred_ carries that to the
            // following Word call, which clears it, and an unknown word then skips its group.
            Flush();
            if (Top().Destination == Dest::Text || Top().Destination == Dest::Picture ||
                Top().Destination == Dest::Container || Top().Destination == Dest::FieldInst ||
                Top().Destination == Dest::Pn)
                starred_ = true;
            return;
        case '~': Text(QChar(0x00A0)); return;
        case '_': Text(QChar(0x2011)); return;
        case '-': return;
        // A backslash at the end of a line means the same as \par.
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
        // Only ten digits are added up, so the 64-bit value cannot overflow; further digits are
        // consumed without effect. The clamp below then makes the cast to int exact.
        if (digits++ < 10)
            number = number * 10 + (in_.at(pos_) - '0');
        hasNumber = true;
        ++pos_;
    }
    number = std::clamp<qint64>(negative ? -number : number, -2147483647LL, 2147483647LL);
    // One space ends the word and belongs to it; a second one is text.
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

void TReader::Word(const QByteArray& w, bool hasNumber, int n)
{
    const bool starred = starred_;
    starred_ = false;
    // What a word does depends on the destination of its group. The special destinations are dealt
    // with and returned from one after another, so the formatting words at the end act on document
    // text only.
    GroupState& g = Top();
    // Nothing in a skipped group leaves this state, and groups inside it inherit it; reading
    // resumes when the group closes.
    if (g.Destination == Dest::Skip)
        return;
    if (w == "u") {
        if (g.Destination != Dest::Text && g.Destination != Dest::FieldInst && g.Destination != Dest::PnText)
            return;
        // RTF writes the number as signed 16 bits: -10179 stands for -10179 + 65536 = 55357, the
        // first half of a surrogate pair. skip_ is set after Text, or the character itself would
        // be dropped.
        Text(QChar(static_cast<char16_t>(n < 0 ? n + 65536 : n)));
        skip_ = g.Uc;
        return;
    }
    // The text before the word is written out with the formatting it had, before the word changes
    // it.
    Flush();
    if (g.Destination == Dest::Picture) {
        PictureWord(g, w, starred, hasNumber, n);
        return;
    }
    if (g.Destination == Dest::Container) {
        // Within an object or shape only its result counts; it is read as ordinary text, and the
        // other known parts are skipped.
        if (w == "result" || w == "shprslt") {
            g.Destination = Dest::Text;
            containers_.back().HasResult = true;
        } else if (starred || SkippedDestination(w) || w == "pict" || ContainerDestination(w)) {
            g.Destination = Dest::Skip;
        }
        return;
    }
    if (g.Destination == Dest::FontTable) {
        // The number is kept until Text meets the semicolon that ends the font's name.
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
        // A component that is not given stays 0, and colourSet_ records that the entry names a
        // colour at all.
        if (w == "red") { colour_.setRed(std::clamp(n, 0, 255)); colourSet_ = true; }
        else if (w == "green") { colour_.setGreen(std::clamp(n, 0, 255)); colourSet_ = true; }
        else if (w == "blue") { colour_.setBlue(std::clamp(n, 0, 255)); colourSet_ = true; }
        return;
    }
    // Formatting inside an instruction or a numbering text means nothing to the document; only the
    // characters are collected.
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
    // A flattened group has no state of its own, so setting a destination there would change the
    // deepest real group. The same test guards objects and fields. pictDepth_ tells EndGroup which
    // brace completes the picture.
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
        // An instruction outside any field has nowhere to go and is skipped.
        g.Destination = fields_.empty() ? Dest::Skip : Dest::FieldInst;
        return;
    }
    if (w == "fldrslt") {
        if (!fields_.empty()) {
            fields_.back().Result = true;
            // The instruction has been collected by the time the result begins. The link is set in
            // the group's character state, so inner groups inherit it and it ends with the group.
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
        // A fresh state, so nothing from the numbering of an earlier paragraph carries over.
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
    // A switch such as \b or \b1 turns on, \b0 turns off.
    const bool on = !hasNumber || n != 0;
    if (ParagraphWord(pa, w, hasNumber, n)) return;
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
    // A style's name and its link to the text are lost; its look stays where the text spells
    // it out, as word processors write it. Style 0 is the plain one.
    else if ((w == "s" || w == "cs") && n != 0) Lost(QStringLiteral("style"));
    else if (w == "trowd") { cellx_ = 0; rowDefs_.clear(); cellDef_ = CellDef{}; trLeft_ = 0; }
    else if (w == "trleft") trLeft_ = n;
    else if (w == "clmgf") cellDef_.HMerge = 1;
    else if (w == "clmrg") cellDef_.HMerge = 2;
    else if (w == "clvmgf") cellDef_.VMerge = 1;
    else if (w == "clvmrg") cellDef_.VMerge = 2;
    else if (w == "cellx") {
        // The merge words come before the \cellx that closes their cell, so the definition is
        // stored here and a new one begun. Beyond 1000 definitions cells are still counted but no
        // longer stored.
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
        // A tab parts the inner cells and a paragraph ends each inner row.
        if (w == "nestcell")
            Text(QChar(u'\t'));
        else
            Paragraph();
    }
    else if (starred)
        g.Destination = Dest::Skip; // an optional destination this reader does not know
}

void TReader::Text(QChar c)
{
    if (skip_ > 0) {
        --skip_;
        return;
    }
    GroupState& g = Top();
    switch (g.Destination) {
    case Dest::Text:
        // Characters gather until Flush, so a run with the same formatting is written in one
        // piece.
        pending_ += c;
        return;
    case Dest::FontTable:
        if (c == u';') {
            // A name without a \f number before it is dropped.
            if (fontEntry_ >= 0)
                fonts_.insert(fontEntry_, fontName_.trimmed());
            fontName_.clear();
        } else {
            fontName_ += c;
        }
        return;
    case Dest::ColorTable:
        if (c == u';') {
            // An entry without components keeps its place as an invalid colour, since \cf and \cb
            // refer to entries by number. The table ";\red255\green0\blue0;" gives an invalid
            // entry 0 and red as entry 1.
            colours_.push_back(colourSet_ ? colour_ : QColor());
            colour_ = QColor(0, 0, 0);
            colourSet_ = false;
        }
        return;
    case Dest::Picture:
        // Anything but hex digits, such as spaces, is passed over, and once \bin data has been
        // read no hex is added to it.
        if (std::isxdigit(static_cast<unsigned char>(c.toLatin1())) && picture_.Binary.isEmpty())
            picture_.Hex += c.toLatin1();
        return;
    case Dest::FieldInst:
        // The limit keeps a broken file from growing the instruction without end; the marker text
        // below is limited to 256 in the same way.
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

void TReader::Lost(const QString& kind)
{
    // Each kind is reported once, however often it occurs.
    if (!kind.isEmpty() && !report_.Dropped.contains(kind))
        report_.Dropped << kind;
}

void TReader::PnWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n)
{
    // Changes go to the numbering kept in this group's own paragraph state; EndGroup passes them
    // on when the group closes.
    PnState& pn = g.Para.Pn;
    if (w == "pnlvlblt") { pn.Style = QTextListFormat::ListDisc; pn.Level = 0; }
    else if (w == "pnlvlbody") pn.Level = 0;
    else if (w == "pnlvl" && hasNumber) pn.Level = std::clamp(n, 1, 9);
    else if (w == "pnlvlcont") pn.Cont = true;
    else if (PnStyle(w) != QTextListFormat::ListStyleUndefined) pn.Style = PnStyle(w);
    else if (w == "pnstart") pn.Start = std::clamp(hasNumber ? n : 1, 0, 32767);
    else if (w == "pntxta" || w == "pntxtb") {
        // The group was copied from its parent and may already hold such a text, so the chosen one
        // is emptied before Text adds to it.
        g.Destination = Dest::PnText;
        g.PnAfter = w == "pntxta";
        (g.PnAfter ? pn.After : pn.Before).clear();
    } else if (starred || SkippedDestination(w))
        g.Destination = Dest::Skip;
}

void TReader::PictureWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n)
{
    static const QSet<QByteArray> kinds = {"pngblip", "jpegblip", "emfblip", "wmetafile", "dibitmap",
                                           "wbitmap", "macpict", "pmmetafile"};
    // The format word, the sizes and the scale are just noted here; InsertPicture gets its turn
    // when the group closes. A scale without a number leaves the earlier value.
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

} // namespace detail

using detail::TReader;

bool IsRtf(const QByteArray& bytes)
{
    // The test is exact: a blank or a byte order mark in front makes the bytes plain text for
    // Read.
    return bytes.startsWith("{\\rtf");
}

ReadReport Read(const QByteArray& rtf, QTextDocument& document)
{
    document.clear();
    if (!IsRtf(rtf)) {
        // Plain text kept in a rich-text field: UTF-8 when it is valid, else the ANSI code page.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The decoder converts when its result is assigned to the string, so hasError may be asked
        // only after this line.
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
    // Qt marks each picture in the plain text with an object replacement character, which is
    // removed.
    return doc.toPlainText().remove(QChar::ObjectReplacementCharacter);
}

} // namespace Rtf
