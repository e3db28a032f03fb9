// The plug-in registration window.
#include "Framework/controls/word/UCadPlugin.h"

#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/controls/classic/TBRichEdit.h"
#include "platform/ui/grid/GridDataModel.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modal dialog that stacks a navigator, a grid and a rich edit in one group box, with a
// close button below. CadatraPlugin creates the dialog, binds the navigator and the grid to the
// caller's data source, and only then shows it. The constructor itself binds no data.
TFMCadPlugin::TFMCadPlugin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FMCadPlugin"));
    setWindowTitle(QStringLiteral("FmCadastroPlugin"));
    resize(640, 480);
    auto* v = new QVBoxLayout(this);
    grupo_ = new QGroupBox(this);
    grupo_->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QVBoxLayout(grupo_);
    navegador_ = new TTBNavigator(grupo_);
    navegador_->setObjectName(QStringLiteral("TBNavigator1"));
    grade_ = new TTBGrid(grupo_);
    grade_->setObjectName(QStringLiteral("TBGrid1"));
    rico_ = new TTBRichEdit(grupo_);
    rico_->setObjectName(QStringLiteral("TBRichEdit1"));
    g->addWidget(navegador_);
    // Stretch 2 against 1: of 300 pixels to share, the grid gets about 200 and the rich edit about
    // 100, while the navigator has no stretch.
    g->addWidget(grade_, 2);
    g->addWidget(rico_, 1);
    v->addWidget(grupo_, 1);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    fechar_ = new QPushButton(QStringLiteral("Fechar"), this);
    fechar_->setObjectName(QStringLiteral("BitBtn1"));
    h->addWidget(fechar_);
    v->addLayout(h);
    connect(fechar_, &QPushButton::clicked, this, &TFMCadPlugin::BitBtn1Click);
}

void TFMCadPlugin::BitBtn1Click()
{
    close();
}

void CadatraPlugin(TDataSource* Fonte, const std::function<void(TFMCadPlugin& form)>& Mostrar)
{
    TFMCadPlugin form(QApplication::activeWindow());
    form.TBNavigator1()->SetDataSource(Fonte);
    form.TBGrid1()->SetDataSource(Fonte);
    // The window is not designed over a given table: the grid shows the source's fields.
    if (Fonte && form.TBGrid1()->Model()->ColumnCount() == 0)
        form.TBGrid1()->Model()->CreateDefaultColumns();
    // The form lives on this stack frame, so Mostrar must be done with it when it returns and must
    // keep no reference to it.
    if (Mostrar)
        Mostrar(form);
    else
        form.exec();
}
