// The RTF reader's document side: text, pictures, tables and lists put in place through
// the cursor.
#include "platform/ui/rtf/RtfReaderState.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <algorithm>

namespace Rtf::detail {

// Builds the document from the reader's parsed state through one shared cursor. Flush,
// InsertPicture, Paragraph and Cell all go through Place, which opens the table, row or cell the
// paragraph needs and, guarded by blockStarted_, applies block settings and list membership once
// per paragraph. Paragraph and Cell do not write pending_ themselves, so waiting text has to be
// flushed before them to land in its own block. Row only stores cell definitions; EndTable turns
// them into widths and merges once the table is complete, and Finish closes a table still open at
// the end.
void TReader::InsertPicture(qsizetype start)
{
    QImage image;
    if (picture_.Kind == "pngblip" || picture_.Kind == "jpegblip") {
        const QByteArray data = picture_.Binary.isEmpty() ? QByteArray::fromHex(picture_.Hex) : picture_.Binary;
        image.loadFromData(data, picture_.Kind == "pngblip" ? "PNG" : "JPEG");
    }
    // Twips, scaled by a percentage held to 1..1000, become pixels: 1440 twips at 50 percent give
    // 1440 * 50 / 100 / 15 = 48.
    auto goal = [](int twips, int scale) { return twips * std::clamp(scale, 1, 1000) / 100.0 / TwipsPerPixel; };
    double w = picture_.WGoal > 0 ? goal(picture_.WGoal, picture_.ScaleX) : 0;
    double h = picture_.HGoal > 0 ? goal(picture_.HGoal, picture_.ScaleY) : 0;
    QTextImageFormat f;
    if (image.isNull()) {
        if (w <= 0 || h <= 0)
            w = h = 32;
        // The placeholder bitmap is held to 1..2000 pixels a side, while the format below keeps
        // the unclamped size, so the layout still gets the full dimensions.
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
    // The image format refers to its picture by name, so the counter gives each picture of this
    // reader its own resource.
    const QString name = QStringLiteral("rtf-picture-%1").arg(++pictures_);
    doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
    f.setName(name);
    f.setWidth(w);
    f.setHeight(h);
    Place();
    cursor_.insertImage(f);
    trailingPar_ = false;
}

QTextCharFormat TReader::CharFormat(const CharState& ch) const
{
    QTextCharFormat f;
    if (ch.Bold) f.setFontWeight(QFont::Bold);
    if (ch.Italic) f.setFontItalic(true);
    if (ch.Underline) f.setFontUnderline(true);
    if (ch.Strike) f.setFontStrikeOut(true);
    // A font of -1 means none was chosen and falls back to the default; a number missing from the
    // font table leaves the family unset.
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

bool TReader::InList(const ParaState& p)
{
    return p.Pn.Style != QTextListFormat::ListStyleUndefined && !p.Pn.Cont;
}

int TReader::MarginLevel(const ParaState& p)
{
    // Left 1440 with First -360 gives level 2; Left 1000, or any other First, gives 0 and the
    // paragraph keeps its own margins.
    if (!InList(p) || p.First != -ListTwips / 2 || p.Left <= 0 || p.Left % ListTwips != 0 || p.Left > 9 * ListTwips)
        return 0;
    return p.Left / ListTwips;
}

void TReader::Place()
{
    const ParaState& p = Top().Para;
    if (p.InTable) {
        if (!table_) {
            // A table starts a block of its own: an empty paragraph just before it would
            // come out as an extra line.
            if (cursor_.block().length() <= 1 && cursor_.block() != doc_.firstBlock()) {
                QTextCursor before(cursor_);
                before.movePosition(QTextCursor::PreviousBlock);
                // The empty block is removed only when the one before it is plain body text, not
                // part of a table or a nested frame.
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
            // A row is added only when content for it arrives, so the end of the last row leaves
            // no empty row behind.
            table_->appendRows(1);
            ++row_;
            col_ = 0;
            rowDone_ = false;
            cellOpen_ = false;
        }
        // A row may have more cells than the table was made with: col_ 3 in a table of 2 columns
        // appends 3 - 2 + 1 = 2.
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
            // A real list draws its own marker, so the marker text is inserted only for paragraphs
            // outside one; otherwise it would show twice.
            if (!InList(p))
                cursor_.insertText(listText_, CharFormat(Top().Char));
            listText_.clear();
        }
    }
}

void TReader::SetBlockFormat(const ParaState& p)
{
    QTextBlockFormat f = BlockFormat(p);
    // setBlockFormat replaces the whole format, including the object index that ties the block to
    // its list, so the index is carried over.
    if (const QTextList* list = cursor_.currentList())
        f.setObjectIndex(list->objectIndex());
    cursor_.setBlockFormat(f);
}

void TReader::JoinList(const ParaState& p)
{
    const PnState& pn = p.Pn;
    if (!InList(p)) {
        // A continuation paragraph leaves the lists open, so the next numbered paragraph can
        // rejoin its list.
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
    // Paragraphs share a list when style, level, left margin and the texts around the number
    // agree; the start number is not compared. A bullet's texts are left out of the key. Passing
    // both texts in one arg call keeps a percent sign in the first from being read as a place
    // marker.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5").arg(int(style)).arg(pn.Level).arg(p.Left)
                            .arg(bullet ? QString() : pn.Before, bullet ? QString() : pn.After);
    // The QPointer turns null when the document deletes a list, and such an entry is passed over.
    for (auto& [k, list] : lists_)
        if (k == key && list) {
            list->add(cursor_.block());
            return;
        }
    lists_.emplace_back(key, cursor_.createList(lf));
}

void TReader::EndTable()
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
        // Widths come from the first row that defines exactly as many cells as the table has
        // columns, since each column needs one constraint.
        if (static_cast<int>(r.Cells.size()) != cols)
            continue;
        QList<QTextLength> widths;
        int left = r.Left;
        for (const CellDef& c : r.Cells) {
            // Cells store right edges, so a width is the distance from the previous edge: a left
            // of 0 with edges 1500 and 4500 gives 100 and 200 pixels.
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
            // A cell marked 1 takes in the cells marked 2 right after it: 1, 2, 2 gives a span of
            // 3. A row too short to define the next cell ends the span.
            if (d->HMerge == 1)
                while (c + colSpan < cols && def(r, c + colSpan) && def(r, c + colSpan)->HMerge == 2)
                    ++colSpan;
            if (d->VMerge == 1)
                while (r + rowSpan < rows && def(r + rowSpan, c) && def(r + rowSpan, c)->VMerge == 2)
                    ++rowSpan;
            // After an earlier merge cellAt returns the merged cell with its first row and column,
            // so a position already swallowed fails this test and is not merged again.
            if ((colSpan > 1 || rowSpan > 1) && t->cellAt(r, c).row() == r && t->cellAt(r, c).column() == c)
                t->mergeCells(r, c, rowSpan, colSpan);
        }
}

void TReader::Flush()
{
    // Returning before Place keeps an empty run from opening a cell or starting a block.
    if (pending_.isEmpty())
        return;
    Place();
    cursor_.insertText(pending_, CharFormat(Top().Char));
    pending_.clear();
    trailingPar_ = false;
}

void TReader::Paragraph()
{
    if (Top().Destination != Dest::Text)
        return;
    Place();
    // The settings in force at the paragraph mark win, so they are applied again even if Place
    // already did so when the text began.
    SetBlockFormat(Top().Para);
    cursor_.insertBlock(BlockFormat(Top().Para), CharFormat(Top().Char));
    blockStarted_ = false; // the next paragraph's own settings apply when it starts
    trailingPar_ = !Top().Para.InTable;
}

void TReader::Cell()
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

void TReader::Row()
{
    if (!table_)
        return;
    // A second row end with no new row begun replaces the stored definition, so each table row has
    // one entry.
    if (!tableRows_.empty() && tableRows_.back().Row == row_)
        tableRows_.pop_back();
    tableRows_.push_back(TableRow{row_, trLeft_, rowDefs_});
    rowDone_ = true;
    cellOpen_ = false;
    blockStarted_ = false;
}

void TReader::Finish()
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

} // namespace Rtf::detail
