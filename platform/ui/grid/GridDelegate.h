#pragma once
// The cell editors and painting by column kind.
#include "platform/ui/binding/ImageFit.h"

#include <QStyledItemDelegate>

class TGridColumn;
class TGridView;

class TGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TGridDelegate(TGridView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Without cell auto height every data row is alike: one line (or the view's row height,
    // or the lines a shown memo column asks for), whatever its cells hold. With it: as high
    // as the wrapped text, up to the view's line count (a memo column's own, when it has one).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Writes the editor's value into the record now.
    void Commit(QWidget* editor) { emit commitData(editor); }
    // A number cell's editor whose text is no number: the user is told (once for each try)
    // and the editor stays. False for every other editor.
    bool Refuses(QWidget* editor) const;
    // The column an open editor edits.
    static TGridColumn* EditorColumn(const QWidget* editor);
    // Where an image column paints a picture inside a cell's box: normal at its own size,
    // stretch over the whole box, proportional stretch as large as fits, fit shrunk only
    // when larger than the box, fill covering the box (the overflow is clipped). Centred.
    static QRect ImageRect(const QSize& picture, const QRect& box, TImageFit fit);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // One line of text per cell unless the row was made taller; icons no higher than the text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int LineRowHeight(const QStyleOptionViewItem& option) const;
    TGridView* view_;
};

// "10*3+2", "(1,5+2)/2": the value of a simple arithmetic expression; false when it is none.
bool EvaluateCalcText(const QString& text, double& value);
