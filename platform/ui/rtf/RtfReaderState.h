// The RTF reader's own parts: the states its groups keep and the reader, whose work is
// split between reading the bytes (RtfReader.cpp), the paragraph's settings
// (RtfReaderParagraph.cpp) and building the document (RtfReaderDocument.cpp).
#pragma once
#include "platform/ui/rtf/Rtf.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextList>
#include <QTextOption>
#include <vector>

class QTextDocument;
class QTextTable;

namespace Rtf::detail {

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

// A tab stop as the paragraph defines it.
struct TabStop
{
    int Position = 0;                       // \tx, twips
    QTextOption::TabType Kind = QTextOption::LeftTab; // \tqr, \tqc, \tqdec before it
    QString Leader;                         // \tldot… before it; the document shows none
};

struct ParaState
{
    Qt::Alignment Align = Qt::AlignLeft;
    int Left = 0, Right = 0, First = 0, Before = 0, After = 0; // twips
    int LineSpacing = 0;       // \sl, twips: 0 single, above 0 at least, below 0 exactly
    bool LineMultiple = false; // \slmult1: \sl counts lines, 240 to a line
    std::vector<TabStop> Tabs;
    TabStop NextTab;           // what was said of the tab stop whose \tx comes next
    int Background = 0;        // \cbpat, a colour table entry
    bool BorderWords = false;  // the border words that follow are the paragraph's
    QStringList Kept;          // carried as they came (ParagraphWords)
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

// A row of a table as it was read: where it is, its left edge and its cells.
struct TableRow
{
    int Row;
    int Left;
    std::vector<CellDef> Cells;
};


// Destinations whose content is not document text.
bool SkippedDestination(const QByteArray& word);
// What a skipped destination takes away from the document's content, as the loss notice
// names it; empty when nothing a reader would miss goes.
QString LostKind(const QByteArray& word);
// A field's instruction, when it is a link: its target; empty otherwise.
QString HyperlinkTarget(const QString& instruction);
QTextListFormat::Style PnStyle(const QByteArray& word);
// Groups that hold a foreign object and, maybe, a picture of it.
bool ContainerDestination(const QByteArray& word);

class TReader
{
public:
    TReader(const QByteArray& in, QTextDocument& doc) : in_(in), doc_(doc), cursor_(&doc) {}

    ReadReport Run();

private:
    GroupState& Top() { return groups_.back(); }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    // Reading the bytes.
    void Step();
    void EndGroup();
    void ControlWord();
    // A control word; starred_ says "\*" came just before it.
    void Word(const QByteArray& w, bool hasNumber, int n);
    void Text(QChar c);
    void Lost(const QString& kind);
    void PnWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n);
    void PictureWord(GroupState& g, const QByteArray& w, bool starred, bool hasNumber, int n);
    // The paragraph's settings: true when the word was one.
    bool ParagraphWord(ParaState& pa, const QByteArray& w, bool hasNumber, int n);
    QTextBlockFormat BlockFormat(const ParaState& p) const;

    // Building the document.
    // The picture just read goes into the document as an image. One we cannot show keeps its
    // group's bytes behind a placeholder, so a save writes it back as it came.
    void InsertPicture(qsizetype start);
    QTextCharFormat CharFormat(const CharState& ch) const;
    static bool InList(const ParaState& p);
    // The level of a list paragraph whose margins are just the indent of that level, which
    // the list shows by itself; 0 when its margins are its own.
    static int MarginLevel(const ParaState& p);
    // Puts the cursor where the current paragraph's text goes: a table cell or the body.
    void Place();
    // The paragraph's settings on the current block, which stays in the list it is in.
    void SetBlockFormat(const ParaState& p);
    // A numbered or bulleted paragraph joins the list of the paragraphs just before it that
    // are numbered the same way, or starts one; any other paragraph ends the lists.
    void JoinList(const ParaState& p);
    // The rows just read give the table its column widths and merged cells.
    void EndTable();
    void Flush();
    void Paragraph();
    void Cell();
    void Row();
    void Finish();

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

} // namespace Rtf::detail
