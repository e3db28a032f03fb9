/*
 * Turns PDF page settings into a short stored text and back, and lets the user edit them in a
 * dialog. One table, kSizes, serves both jobs: its key goes into the text, its caption into the
 * combo box, and its id ties both to the options. ToText and FromText must agree on the order of
 * the seven fields. The dialog copies the options into its widgets when it is built, and Options
 * reads a new value out of them, so the object passed in stays as it was.
 */
#include "platform/ui/export/PdfOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

struct TPageSizeItem
{
    QPageSize::PageSizeId id;
    // Must stay ASCII, as it is read as Latin-1. Renaming a key makes texts stored under the old
    // one read as the defaults.
    const char* key;     // stored
    const char* caption; // shown
};

// A4 stays first: the dialog falls back to index 0 for an id not listed here, which matches the A4
// fallback in ToText.
const TPageSizeItem kSizes[] = {
    {QPageSize::A4, "A4", "A4 (210 x 297 mm)"},
    {QPageSize::A3, "A3", "A3 (297 x 420 mm)"},
    {QPageSize::A5, "A5", "A5 (148 x 210 mm)"},
    {QPageSize::Letter, "Letter", "Carta (216 x 279 mm)"},
    {QPageSize::Legal, "Legal", "Ofício (216 x 356 mm)"},
};

// Shared by the spin boxes and FromText, so margins accepted from a stored text are never clamped
// by the widgets.
constexpr double kMaxMargin = 100;

// Range and decimals are set before the value because the spin box clamps and rounds with the
// settings in force at that moment: 12.34 is held as 12.3, and 100 would not fit the default
// range.
QDoubleSpinBox* Margin(QWidget* parent, const char* name, double value)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, kMaxMargin);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" mm"));
    s->setValue(value);
    return s;
}

} // namespace

QString TPdfOptions::ToText() const
{
    // Stays A4 when PageSize is not in the table.
    QString size = QStringLiteral("A4");
    for (const TPageSizeItem& s : kSizes)
        if (s.id == PageSize)
            size = QLatin1String(s.key);
    return QStringList{size,
                       QString::number(Orientation == QPageLayout::Landscape ? 1 : 0),
                       QString::number(Margins.left()),
                       QString::number(Margins.top()),
                       QString::number(Margins.right()),
                       QString::number(Margins.bottom()),
                       QString::number(FitToWidth ? 1 : 0)}
        .join(u';');
}

// All or nothing: fields are read into r, and the untouched defaults in o are returned as soon as
// one field fails. "A4;1;10;10;10;10;1" gives landscape; the same text with orientation 2 gives
// the defaults, not a partly filled result.
TPdfOptions TPdfOptions::FromText(const QString& text)
{
    TPdfOptions o;
    const QStringList p = text.split(u';');
    if (p.size() != 7)
        return o;
    TPdfOptions r;
    bool found = false;
    for (const TPageSizeItem& s : kSizes)
        if (p[0].trimmed() == QLatin1String(s.key)) {
            r.PageSize = s.id;
            found = true;
        }
    // Slot 0 is the orientation, 1 to 4 the margins, 5 the fit flag.
    bool ok[6] = {};
    const int orientation = p[1].toInt(&ok[0]);
    double m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = p[2 + i].toDouble(&ok[1 + i]);
    const int fit = p[6].toInt(&ok[5]);
    // From here found means "everything valid so far", not just a known page size.
    for (bool b : ok)
        found = found && b;
    for (double v : m)
        found = found && v >= 0 && v <= kMaxMargin;
    if (!found || (orientation != 0 && orientation != 1) || (fit != 0 && fit != 1))
        return o;
    r.Orientation = orientation ? QPageLayout::Landscape : QPageLayout::Portrait;
    r.Margins = QMarginsF(m[0], m[1], m[2], m[3]);
    r.FitToWidth = fit == 1;
    return r;
}

TPdfOptionsDialog::TPdfOptionsDialog(const TPdfOptions& options, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("Opções do PDF"));
    setObjectName(QStringLiteral("PdfOptionsDialog"));
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("tamanho"));
    for (const TPageSizeItem& s : kSizes)
        size_->addItem(QString::fromUtf8(s.caption), static_cast<int>(s.id));
    // findData gives -1 for an unknown size; max turns that into the first entry.
    size_->setCurrentIndex(std::max(0, size_->findData(static_cast<int>(options.PageSize))));
    orientation_ = new QComboBox(this);
    orientation_->setObjectName(QStringLiteral("orientacao"));
    orientation_->addItem(QStringLiteral("Retrato"), static_cast<int>(QPageLayout::Portrait));
    orientation_->addItem(QStringLiteral("Paisagem"), static_cast<int>(QPageLayout::Landscape));
    // The index relies on the order of the two addItem calls above: portrait 0, landscape 1.
    orientation_->setCurrentIndex(options.Orientation == QPageLayout::Landscape ? 1 : 0);
    left_ = Margin(this, "margemEsquerda", options.Margins.left());
    top_ = Margin(this, "margemSuperior", options.Margins.top());
    right_ = Margin(this, "margemDireita", options.Margins.right());
    bottom_ = Margin(this, "margemInferior", options.Margins.bottom());
    title_ = new QLineEdit(options.Title, this);
    title_->setObjectName(QStringLiteral("titulo"));
    fit_ = new QCheckBox(QString::fromUtf8("Ajustar as colunas à largura da página"), this);
    fit_->setObjectName(QStringLiteral("ajustarLargura"));
    fit_->setChecked(options.FitToWidth);

    auto* margens = new QGridLayout;
    margens->addWidget(new QLabel(QStringLiteral("Esquerda:"), this), 0, 0);
    margens->addWidget(left_, 0, 1);
    margens->addWidget(new QLabel(QStringLiteral("Direita:"), this), 0, 2);
    margens->addWidget(right_, 0, 3);
    margens->addWidget(new QLabel(QStringLiteral("Superior:"), this), 1, 0);
    margens->addWidget(top_, 1, 1);
    margens->addWidget(new QLabel(QStringLiteral("Inferior:"), this), 1, 2);
    margens->addWidget(bottom_, 1, 3);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Título:"), title_);
    form->addRow(QString::fromUtf8("Tamanho da página:"), size_);
    form->addRow(QString::fromUtf8("Orientação:"), orientation_);
    form->addRow(QStringLiteral("Margens:"), margens);
    form->addRow(QString(), fit_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // Accepting only closes the dialog; the caller fetches the result with Options.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(box);
}

// The combo boxes carry the enum values as int item data, so captions can change without touching
// this. QMarginsF takes left, top, right, bottom, which is not the order in which the form shows
// the fields.
TPdfOptions TPdfOptionsDialog::Options() const
{
    TPdfOptions o;
    o.PageSize = static_cast<QPageSize::PageSizeId>(size_->currentData().toInt());
    o.Orientation = static_cast<QPageLayout::Orientation>(orientation_->currentData().toInt());
    o.Margins = QMarginsF(left_->value(), top_->value(), right_->value(), bottom_->value());
    o.Title = title_->text();
    o.FitToWidth = fit_->isChecked();
    return o;
}
