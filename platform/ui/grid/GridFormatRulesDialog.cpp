/*
 * Lets the user edit a view's conditional formatting rules on a private copy. The list shows one
 * line per rule, in the order of rules_, and current_ is the index of the rule shown in the form,
 * or -1. Select copies a rule into the widgets, FormChanged copies the widgets back on an edit and
 * refreshes the list line, and loading_ keeps the first from triggering the second. The OK button
 * only closes the dialog as accepted; the model changes when Apply is called.
 */
#include "platform/ui/grid/GridFormatRulesDialog.h"

#include "platform/ui/grid/GridDataModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct TNamedColor
{
    const char* caption;
    QRgb rgb;
};

// The values hold no alpha; QColor::fromRgb ignores that byte and gives an opaque colour. AddRule
// picks its default by index, so reordering the table changes it.
const TNamedColor kColors[] = {
    {"Vermelho", 0xe53935},      {"Vermelho claro", 0xffcdd2}, {"Verde", 0x2e7d32},
    {"Verde claro", 0xc8e6c9},   {"Azul", 0x1565c0},           {"Azul claro", 0xbbdefb},
    {"Amarelo", 0xfdd835},       {"Amarelo claro", 0xfff9c4},  {"Laranja", 0xef6c00},
    {"Cinza", 0x757575},         {"Cinza claro", 0xeeeeee},    {"Preto", 0x000000},
    {"Branco", 0xffffff},
};

QIcon Swatch(const QColor& c)
{
    QPixmap p(14, 14);
    p.fill(c);
    return QIcon(p);
}

void FillColors(QComboBox* box)
{
    // The entry's data is an invalid colour, which in a rule means the cell's own; SetColor finds
    // this entry for rules without a colour.
    box->addItem(QStringLiteral("(nenhuma)"), QColor());
    for (const TNamedColor& n : kColors) {
        const QColor c = QColor::fromRgb(n.rgb);
        box->addItem(Swatch(c), QString::fromUtf8(n.caption), c);
    }
}

// Makes the same choice as TGridFormatRule::AppliesTo, name first and field name second, so a key
// picked here finds its column again.
QString ColumnKey(const TGridColumn* c)
{
    return c->Name().isEmpty() ? c->FieldName() : c->Name();
}

} // namespace

TGridFormatRulesDialog::TGridFormatRulesDialog(TGridDataModel* model, QWidget* parent)
    : QDialog(parent), model_(model), rules_(model->FormatRules())
{
    setWindowTitle(QString::fromUtf8("Formatação Condicional"));
    setObjectName(QStringLiteral("GridFormatRulesDialog"));
    resize(620, 360);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("regras"));
    auto* add = new QPushButton(QStringLiteral("Nova regra"), this);
    add->setObjectName(QStringLiteral("novaRegra"));
    delete_ = new QPushButton(QStringLiteral("Excluir regra"), this);
    delete_->setObjectName(QStringLiteral("excluirRegra"));

    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("coluna"));
    for (int i = 0; i < model_->ColumnCount(); ++i) {
        const TGridColumn* c = model_->Columns(i);
        if (!ColumnKey(c).isEmpty())
            column_->addItem(c->Caption(), ColumnKey(c));
    }
    operator_ = new QComboBox(this);
    operator_->setObjectName(QStringLiteral("condicao"));
    // Items go in enum order, because Select and FormChanged use the combo's index as the operator
    // itself.
    for (int i = 0; i < GridFormatRules::OperatorCount; ++i)
        operator_->addItem(GridFormatRules::OperatorCaption(static_cast<TGridRuleOperator>(i)), i);
    value1_ = new QLineEdit(this);
    value1_->setObjectName(QStringLiteral("valor1"));
    value2_ = new QLineEdit(this);
    value2_->setObjectName(QStringLiteral("valor2"));
    background_ = new QComboBox(this);
    background_->setObjectName(QStringLiteral("fundo"));
    FillColors(background_);
    text_ = new QComboBox(this);
    text_->setObjectName(QStringLiteral("corTexto"));
    FillColors(text_);
    bold_ = new QCheckBox(QStringLiteral("Negrito"), this);
    bold_->setObjectName(QStringLiteral("negrito"));
    wholeRow_ = new QCheckBox(QStringLiteral("Aplicar à linha inteira"), this);
    wholeRow_->setObjectName(QStringLiteral("linhaInteira"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Coluna:"), column_);
    form->addRow(QString::fromUtf8("Condição:"), operator_);
    form->addRow(QStringLiteral("Valor:"), value1_);
    form->addRow(QString::fromUtf8("Até:"), value2_);
    form->addRow(QStringLiteral("Cor de fundo:"), background_);
    form->addRow(QStringLiteral("Cor do texto:"), text_);
    form->addRow(QString(), bold_);
    form->addRow(QString(), wholeRow_);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(delete_);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    left->addLayout(buttons);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(form, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    auto* top = new QVBoxLayout(this);
    top->addLayout(body);
    top->addWidget(box);

    // RuleText looks captions up in column_, so the combo must be filled by now.
    for (const TGridFormatRule& r : rules_)
        list_->addItem(RuleText(r));
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Select(row); });
    connect(add, &QPushButton::clicked, this, [this] { AddRule(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteRule(); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto changed = [this] { FormChanged(); };
    connect(column_, &QComboBox::currentIndexChanged, this, changed);
    connect(operator_, &QComboBox::currentIndexChanged, this, changed);
    connect(value1_, &QLineEdit::textChanged, this, changed);
    connect(value2_, &QLineEdit::textChanged, this, changed);
    connect(background_, &QComboBox::currentIndexChanged, this, changed);
    connect(text_, &QComboBox::currentIndexChanged, this, changed);
    connect(bold_, &QCheckBox::toggled, this, changed);
    connect(wholeRow_, &QCheckBox::toggled, this, changed);
    // Called directly because an empty list emits no row change, and the form must still be
    // disabled.
    Select(rules_.empty() ? -1 : 0);
    if (!rules_.empty())
        list_->setCurrentRow(0);
}

QColor TGridFormatRulesDialog::ColorOf(const QString& caption)
{
    for (const TNamedColor& n : kColors)
        if (caption == QString::fromUtf8(n.caption))
            return QColor::fromRgb(n.rgb);
    // Also the answer for "(nenhuma)", which is not in the table.
    return QColor();
}

void TGridFormatRulesDialog::AddRule()
{
    TGridFormatRule r;
    if (column_->count() > 0)
        r.Column = column_->itemData(0).toString();
    // Entry 7 is "Amarelo claro", 0xfff9c4.
    r.Background = QColor::fromRgb(kColors[7].rgb);
    // The rule goes in before its row is made current: setCurrentRow leads to Select, which
    // accepts only rows that exist in rules_.
    rules_.push_back(r);
    list_->addItem(RuleText(r));
    list_->setCurrentRow(static_cast<int>(rules_.size()) - 1);
}

void TGridFormatRulesDialog::DeleteRule()
{
    if (current_ < 0)
        return;
    const int at = current_;
    rules_.erase(rules_.begin() + at);
    // Removing the list line can emit currentRowChanged in the middle of the deletion, so the
    // erased rule's index must be gone by then.
    current_ = -1;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete list_->takeItem(at);
    // Picks the rule that moved into the gap, or the new last one: deleting index 2 of 3 gives 1,
    // and deleting the only rule gives -1, which disables the form. Select is called as well
    // because setCurrentRow emits nothing when the row is already current.
    const int next = std::min(at, static_cast<int>(rules_.size()) - 1);
    list_->setCurrentRow(next);
    Select(next);
}

void TGridFormatRulesDialog::Apply()
{
    model_->FormatRules() = rules_;
    model_->FormatRulesChanged();
}

void TGridFormatRulesDialog::SetColor(QComboBox* box, const QColor& color)
{
    int at = box->findData(color);
    if (at < 0) {
        // A colour from a layout that the list does not name.
        box->addItem(Swatch(color), color.name(QColor::HexRgb), color);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

void TGridFormatRulesDialog::Select(int row)
{
    current_ = row >= 0 && row < static_cast<int>(rules_.size()) ? row : -1;
    const bool any = current_ >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{delete_, column_, operator_, value1_, value2_, background_, text_,
                                                      bold_, wholeRow_})
        w->setEnabled(any);
    if (!any)
        return;
    // The setters below can emit change signals while the form holds parts of two rules; without
    // the count, FormChanged would write that mix into the rule being read.
    ++loading_;
    const TGridFormatRule& r = rules_[static_cast<size_t>(current_)];
    // MatchFixedString ignores case, as AppliesTo does.
    int col = column_->findData(r.Column, Qt::UserRole, Qt::MatchFixedString);
    if (col < 0) {
        column_->addItem(r.Column, r.Column); // a column the view no longer has
        col = column_->count() - 1;
    }
    column_->setCurrentIndex(col);
    operator_->setCurrentIndex(r.Operator);
    value1_->setText(r.Value1);
    value2_->setText(r.Value2);
    SetColor(background_, r.Background);
    SetColor(text_, r.TextColor);
    bold_->setChecked(r.Bold);
    wholeRow_->setChecked(r.WholeRow);
    --loading_;
    // Has to follow the general enabling above: Empty takes no value, and only Between uses the
    // second.
    value1_->setEnabled(r.Operator != groEmpty);
    value2_->setEnabled(r.Operator == groBetween);
}

void TGridFormatRulesDialog::FormChanged()
{
    if (loading_ || current_ < 0)
        return;
    TGridFormatRule& r = rules_[static_cast<size_t>(current_)];
    r.Column = column_->currentData().toString();
    r.Operator = static_cast<TGridRuleOperator>(operator_->currentIndex());
    r.Value1 = value1_->text();
    r.Value2 = value2_->text();
    r.Background = background_->currentData().value<QColor>();
    r.TextColor = text_->currentData().value<QColor>();
    r.Bold = bold_->isChecked();
    r.WholeRow = wholeRow_->isChecked();
    value1_->setEnabled(r.Operator != groEmpty);
    value2_->setEnabled(r.Operator == groBetween);
    list_->item(current_)->setText(RuleText(r));
}

QString TGridFormatRulesDialog::RuleText(const TGridFormatRule& r) const
{
    QString coluna = r.Column;
    const int at = column_->findData(r.Column, Qt::UserRole, Qt::MatchFixedString);
    if (at >= 0)
        coluna = column_->itemText(at);
    QString t = coluna + QStringLiteral(": ") + GridFormatRules::OperatorCaption(r.Operator);
    // For example "Valor: Entre 10 e 20". One arg call places both values, so a "%2" typed in the
    // first is kept as text.
    if (r.Operator == groBetween)
        t += QStringLiteral(" %1 e %2").arg(r.Value1, r.Value2);
    else if (r.Operator != groEmpty)
        t += u' ' + r.Value1;
    return t;
}
