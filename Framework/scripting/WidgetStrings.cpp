// The control is the store: changes made here are made there, the user's edits come back.
#include "Framework/scripting/WidgetStrings.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace zeq::scripting {

namespace {

// Set while the list writes to the control: its change signals are the list's own then.
class TFlag
{
public:
    // The constructor raises the flag and the destructor lowers it, so an early return or an
    // exception cannot leave the list deaf to its control. Guards on the same flag must not nest:
    // the inner one would lower it while the outer one is still writing.
    explicit TFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlag() { flag_ = false; }

private:
    bool& flag_;
};

// Casts look at the dynamic type each time: a control being destroyed is none of these.
QPlainTextEdit* plain(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }
QTextEdit* rich(QWidget* w) { return qobject_cast<QTextEdit*>(w); }
QComboBox* combo(QWidget* w) { return qobject_cast<QComboBox*>(w); }
QListWidget* list(QWidget* w) { return qobject_cast<QListWidget*>(w); }

// Null for a combo box, a list and a null pointer, so the callers also use it to ask whether the
// control is one of the two text editors.
QTextDocument* documentOf(QWidget* w)
{
    if (auto* p = plain(w))
        return p->document();
    if (auto* r = rich(w))
        return r->document();
    return nullptr;
}

void setPlain(QWidget* w, const QString& text)
{
    if (auto* p = plain(w))
        p->setPlainText(text);
    else if (auto* r = rich(w))
        r->setPlainText(text);
}

QString plainText(QWidget* w)
{
    if (auto* p = plain(w))
        return p->toPlainText();
    if (auto* r = rich(w))
        return r->toPlainText();
    return {};
}

} // namespace

// The classes named here have to match the branches of Pull and PushAll, since a control outside
// them would be neither read nor written. A null control gives false.
bool TWidgetStrings::Holds(const QWidget* control)
{
    return qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control)
        || qobject_cast<const QComboBox*>(control) || qobject_cast<const QListWidget*>(control);
}

// The lambda captures this, so context must not outlive the list: a signal arriving afterwards
// would call Pull on a dead object.
TWidgetStrings::TWidgetStrings(QWidget* control, QObject* context) : control_(control)
{
    auto pull = [this] { Pull(); };
    if (auto* p = plain(control))
        QObject::connect(p, &QPlainTextEdit::textChanged, context, pull);
    else if (auto* r = rich(control))
        QObject::connect(r, &QTextEdit::textChanged, context, pull);
    QAbstractItemModel* model = nullptr;
    if (auto* c = combo(control))
        model = c->model();
    else if (auto* l = list(control))
        model = l->model();
    // Combo boxes and lists are followed through their item model, whose signals cover rows added,
    // removed or moved as well as texts edited in place.
    if (model) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, context, pull);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, pull);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, context, pull);
        QObject::connect(model, &QAbstractItemModel::dataChanged, context, pull);
        QObject::connect(model, &QAbstractItemModel::modelReset, context, pull);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, context, pull);
    }
    Pull();
}

void TWidgetStrings::Pull()
{
    // Without this test PushAll would lose the texts: clear() signals the change, Pull would read
    // an empty control into items_, and addItems(items_) would then have nothing to add.
    if (pushing_)
        return;
    QWidget* w = control_.data();
    QStringList items;
    if (documentOf(w)) {
        const QString text = plainText(w);
        // Splitting an empty text would give one empty item, so an empty editor counts as no
        // lines. "a\nb" gives two items, and "a\n" gives "a" and an empty one.
        if (!text.isEmpty())
            items = text.split(u'\n');
    } else if (auto* c = combo(w)) {
        for (int i = 0; i < c->count(); ++i)
            items.append(c->itemText(i));
    } else if (auto* l = list(w)) {
        for (int i = 0; i < l->count(); ++i)
            items.append(l->item(i)->text());
    } else {
        return; // gone: the last texts stay
    }
    items_ = items;
}

void TWidgetStrings::PushAll()
{
    QWidget* w = control_.data();
    const TFlag pushing(pushing_);
    if (documentOf(w)) {
        setPlain(w, items_.join(u'\n'));
    } else if (auto* c = combo(w)) {
        c->clear();
        c->addItems(items_);
    } else if (auto* l = list(w)) {
        l->clear();
        l->addItems(items_);
    }
}

void TWidgetStrings::Put(int index, const QString& s)
{
    // The base list changes first because PushAll writes items_ out as it then stands.
    TStrings::Put(index, s);
    QWidget* w = control_.data();
    // A text control is rewritten whole. PushAll raises the flag itself, which is why the guard
    // below comes after this branch.
    if (documentOf(w)) {
        PushAll();
        return;
    }
    const TFlag pushing(pushing_);
    if (auto* c = combo(w))
        c->setItemText(index, s);
    else if (auto* l = list(w); l && l->item(index))
        l->item(index)->setText(s);
}

int TWidgetStrings::Add(const QString& s)
{
    const int index = TStrings::Add(s);
    QWidget* w = control_.data();
    // Adding "b" to "a" gives index 1, so a new block is opened at the end and filled. At index 0
    // insertBlock would leave an empty line before the text, so the first line goes through
    // InsertInControl.
    if (QTextDocument* doc = documentOf(w); doc && index > 0) {
        // a paragraph of its own, without rewriting the text before it
        const TFlag pushing(pushing_);
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(s);
    } else {
        InsertInControl(index, s);
    }
    return index;
}

void TWidgetStrings::Insert(int index, const QString& s)
{
    TStrings::Insert(index, s);
    InsertInControl(index, s);
}

void TWidgetStrings::InsertInControl(int index, const QString& s)
{
    QWidget* w = control_.data();
    if (documentOf(w)) {
        PushAll();
        return;
    }
    const TFlag pushing(pushing_);
    if (auto* c = combo(w))
        c->insertItem(index, s);
    else if (auto* l = list(w))
        l->insertItem(index, s);
}

void TWidgetStrings::Delete(int index)
{
    TStrings::Delete(index);
    QWidget* w = control_.data();
    if (documentOf(w)) {
        PushAll();
        return;
    }
    const TFlag pushing(pushing_);
    // takeItem hands the item over to the caller, so the list branch has to delete it, while
    // removeItem frees the combo box's item itself.
    if (auto* c = combo(w))
        c->removeItem(index);
    else if (auto* l = list(w))
        delete l->takeItem(index);
}

void TWidgetStrings::Clear()
{
    TStrings::Clear();
    PushAll();
}

} // namespace zeq::scripting
