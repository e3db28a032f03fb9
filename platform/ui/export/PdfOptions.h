#pragma once
// How a grid goes on PDF pages, and the dialog that asks for it before the file is written.
#include <QDialog>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

struct TPdfOptions
{
    QPageSize::PageSizeId PageSize = QPageSize::A4;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QMarginsF Margins{10, 10, 10, 10}; // millimetres
    QString Title;                     // the document's title
    bool FitToWidth = true;            // columns scaled to the page; off: their screen widths, cut at the edge

    // "A4;0;10;10;10;10;1" (page, orientation, left, top, right, bottom, fit), without the
    // title; a text that does not read gives the defaults.
    QString ToText() const;
    static TPdfOptions FromText(const QString& text);
    bool operator==(const TPdfOptions&) const = default;
};

// Page size, orientation, margins, title and fit-to-width. The widgets carry object names:
// "tamanho", "orientacao", "margemEsquerda", "margemSuperior", "margemDireita",
// "margemInferior", "titulo", "ajustarLargura".
class TPdfOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPdfOptionsDialog(const TPdfOptions& options, QWidget* parent = nullptr);
    TPdfOptions Options() const;

private:
    QComboBox* size_;
    QComboBox* orientation_;
    QDoubleSpinBox* left_;
    QDoubleSpinBox* top_;
    QDoubleSpinBox* right_;
    QDoubleSpinBox* bottom_;
    QLineEdit* title_;
    QCheckBox* fit_;
};
