// The RTF reader's paragraph settings: what the document shows (alignment, margins, line
// spacing, tab stops, a background) and what it keeps on the block for the writer (borders,
// shading patterns, tab leaders, bar tabs, pagination marks).
#include "platform/ui/rtf/RtfReaderState.h"

#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <algorithm>

namespace Rtf::detail {

namespace {

// Words a paragraph keeps as they came, with their number when they have one.
bool KeptWord(const QByteArray& w)
{
    static const QSet<QByteArray> kept = {
        "shading", "bghoriz", "bgvert", "bgfdiag", "bgbdiag", "bgcross", "bgdcross", "bgdkhoriz", "bgdkvert",
        "bgdkfdiag", "bgdkbdiag", "bgdkcross", "bgdkdcross", "keep", "keepn", "pagebb", "widctlpar",
        "nowidctlpar", "outlinelevel", "contextualspace", "hyphpar", "noline", "sbauto", "saauto", "tb"};
    return kept.contains(w);
}

// Words that name a side of the paragraph's border; one of them makes the border words after it
// the paragraph's own.
bool BorderSide(const QByteArray& w)
{
    return w == "brdrt" || w == "brdrb" || w == "brdrl" || w == "brdrr" || w == "brdrbtw" || w == "brdrbar" ||
           w == "box";
}

// Border words of a cell, a row or a run of text: the border words after them are not the
// paragraph's.
bool OtherBorder(const QByteArray& w)
{
    return w.startsWith("clbrdr") || w.startsWith("trbrdr") || w == "chbrdr" || w == "trowd" || w == "pgbrdrt" ||
           w == "pgbrdrb" || w == "pgbrdrl" || w == "pgbrdrr";
}

} // namespace

// Returns false for words left to the caller, including border words that belong to a cell, row or
// run; the latter still switch BorderWords off in pa.
bool TReader::ParagraphWord(ParaState& pa, const QByteArray& w, bool hasNumber, int n)
{
    auto keep = [&](const QByteArray& word) { pa.Kept << QString::fromLatin1(word); };
    auto number = [&] { return hasNumber ? w + QByteArray::number(n) : w; };
    // A colour goes by its value: the writer numbers its own colour table.
    auto colour = [&] {
        // An entry holding pure red turns brdrcf into "brdrcf#ff0000"; entry 0, one out of range
        // or an invalid colour gives "brdrcf0".
        if (n > 0 && n < static_cast<int>(colours_.size()) && colours_[size_t(n)].isValid())
            return w + colours_[size_t(n)].name().toLatin1();
        return w + "0";
    };
    // The reset drops everything held for the paragraph, including table membership, numbering,
    // tab stops and kept words.
    if (w == "pard") { pa = ParaState{}; return true; }
    if (w == "ql") pa.Align = Qt::AlignLeft;
    else if (w == "qc") pa.Align = Qt::AlignHCenter;
    else if (w == "qr") pa.Align = Qt::AlignRight;
    else if (w == "qj") pa.Align = Qt::AlignJustify;
    else if (w == "li") pa.Left = n;
    else if (w == "ri") pa.Right = n;
    else if (w == "fi") pa.First = n;
    else if (w == "sb") pa.Before = n;
    else if (w == "sa") pa.After = n;
    else if (w == "intbl") pa.InTable = true;
    else if (w == "sl") pa.LineSpacing = std::clamp(n, -32767, 32767);
    else if (w == "slmult") pa.LineMultiple = n != 0;
    else if (w == "tqr") pa.NextTab.Kind = QTextOption::RightTab;
    else if (w == "tqc") pa.NextTab.Kind = QTextOption::CenterTab;
    else if (w == "tqdec") pa.NextTab.Kind = QTextOption::DelimiterTab;
    else if (w == "tldot" || w == "tlhyph" || w == "tlul" || w == "tlth" || w == "tleq" || w == "tlmdot")
        pa.NextTab.Leader = QString::fromLatin1(w);
    else if (w == "tx") {
        // Stops past the 64th are dropped, which bounds what a long run of them can store.
        if (pa.Tabs.size() < 64) {
            pa.NextTab.Position = std::clamp(n, 0, 32767);
            pa.Tabs.push_back(pa.NextTab);
        }
        // Alignment and leader apply to one stop only, so they are cleared even when the stop was
        // dropped.
        pa.NextTab = TabStop{};
    }
    else if (w == "cbpat") pa.Background = n;
    else if (w == "cfpat") keep(colour());
    else if (BorderSide(w)) { pa.BorderWords = true; keep(w); }
    else if (OtherBorder(w)) { pa.BorderWords = false; return false; }
    else if (w.startsWith("brdr") || w == "brsp") {
        // Without a paragraph side named first, the word describes some other border and is not
        // kept here.
        if (!pa.BorderWords)
            return false;
        // Past 256 kept words the word is dropped, yet it still counts as handled.
        if (pa.Kept.size() < 256)
            keep(w == "brdrcf" ? colour() : number());
    }
    else if (KeptWord(w)) { if (pa.Kept.size() < 256) keep(number()); }
    else return false;
    return true;
}

QTextBlockFormat TReader::BlockFormat(const ParaState& p) const
{
    QTextBlockFormat f;
    f.setAlignment(p.Align);
    // When the margins are just a list level's indent, the list supplies it; setting them here too
    // would indent the text twice.
    const bool ownMargins = MarginLevel(p) == 0;
    if (p.Left && ownMargins) f.setLeftMargin(p.Left / double(TwipsPerPixel));
    if (p.Right) f.setRightMargin(p.Right / double(TwipsPerPixel));
    if (p.First && ownMargins) f.setTextIndent(p.First / double(TwipsPerPixel));
    if (p.Before) f.setTopMargin(p.Before / double(TwipsPerPixel));
    if (p.After) f.setBottomMargin(p.After / double(TwipsPerPixel));
    if (p.LineSpacing != 0) {
        // A spacing of 360 is 150 percent when it counts lines. Otherwise 240 means at least 16
        // pixels and -240 exactly 16. A negative value that counts lines sets no height.
        if (p.LineMultiple && p.LineSpacing > 0)
            f.setLineHeight(p.LineSpacing * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
        else if (!p.LineMultiple)
            f.setLineHeight(std::abs(p.LineSpacing) / double(TwipsPerPixel),
                            p.LineSpacing < 0 ? QTextBlockFormat::FixedHeight : QTextBlockFormat::MinimumHeight);
    }
    // Works on a copy because tab leaders are added below and the paragraph state is const and may
    // serve several blocks.
    QStringList kept = p.Kept;
    if (!p.Tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        for (const TabStop& t : p.Tabs) {
            tabs << QTextOption::Tab(t.Position / double(TwipsPerPixel), t.Kind,
                                     t.Kind == QTextOption::DelimiterTab ? QChar(u',') : QChar());
            // Qt's tab stop has no leader, so it is kept as a word with its position in twips,
            // such as "tldot:1440".
            if (!t.Leader.isEmpty())
                kept << t.Leader + u':' + QString::number(t.Position);
        }
        f.setTabPositions(tabs);
    }
    // Entry 0 is the automatic colour, so only a valid entry above it sets a background.
    if (p.Background > 0 && p.Background < static_cast<int>(colours_.size()) && colours_[size_t(p.Background)].isValid())
        f.setBackground(colours_[size_t(p.Background)]);
    if (!kept.isEmpty())
        f.setProperty(ParagraphWords, kept);
    return f;
}

} // namespace Rtf::detail
