// The layouts fixture: a form's grid over a client dataset, its layouts kept in TINI on the
// SQLite fixture database, and the modal steps answered by the test.
#pragma once
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridFormatRulesDialog.h"
#include "platform/ui/grid/GridLayout.h"
#include "tests/Framework/controls/grid/GradeSqliteFixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// The form's class name is part of the layouts' section name: the form has a class of its own.
class TFMClientes : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace visoestest {

using namespace testsupport;

inline void Mensagens()
{
    // Handling an event can post others, so several rounds are run; the fixed number ends the loop
    // even if events keep coming.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The modal steps answered by the test.
class TGradeVisoes : public TQORcxGrid
{
public:
    using TQORcxGrid::TQORcxGrid;
    // A handler left unset makes its step return false, so a test sets only those it expects to be
    // used.
    std::function<bool(TFMGerenciarVisoes&)> AoGerenciar;
    std::function<bool(TGridFormatRulesDialog&)> AoFormatar;
    // Returned as the chosen file whichever way the step is asked, since the argument is ignored.
    QString Arquivo;
    // Counts the requests to manage layouts, including those without a handler.
    int Gerenciamentos = 0;

protected:
    bool ExecutaGerenciarVisoes(TFMGerenciarVisoes& d) override
    {
        ++Gerenciamentos;
        return AoGerenciar ? AoGerenciar(d) : false;
    }
    QString EscolheArquivoVisao(bool) override { return Arquivo; }
    bool ExecutaFormatacaoCondicional(TGridFormatRulesDialog& d) override { return AoFormatar ? AoFormatar(d) : false; }
};

// Abre() must run before the helpers that go through grade. Calling it again, or Fecha() and then
// Abre(), plays closing and reopening the form's grid.
class Visoes : public TSuiteGradeSqlite
{
protected:
    void SetUp() override
    {
        Conecta(30);
        if (HasFatalFailure())
            return;
        XSessaoSemEmpresa = false;
        XSemUltimaVisao = false;
        form.setObjectName("FMClientes");
        form.resize(800, 400);
        new QVBoxLayout(&form);
    }
    void TearDown() override
    {
        // Closing the grid deals with the last layout, so it happens while the connection is up
        // and before XSemUltimaVisao loses the value the test gave it.
        grade.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XSessaoSemEmpresa = false;
        XSemUltimaVisao = false;
        TSuiteGradeSqlite::TearDown();
    }

    // The grid of the form, set up (the default or last layout applied).
    TGradeVisoes& Abre(const std::function<void(TGradeVisoes&)>& prepara = {})
    {
        // The old grid must be gone before the new one is built. Assigning alone would construct
        // the new one first, before the closing of the old had settled the last layout.
        grade.reset();
        grade = std::make_unique<TGradeVisoes>(nullptr, &form);
        grade->SetName("cxGrid1");
        form.layout()->addWidget(grade.get());
        grade->CriaVisao();
        View()->setObjectName("cxGrid1DBTableView1");
        View()->SetDataSource(&fonte);
        View()->Model()->CreateDefaultColumns();
        // Runs when the columns exist but before Loaded() applies a layout, so a test can still
        // change what the layout will act on.
        if (prepara)
            prepara(*grade);
        grade->Loaded();
        Mensagens();
        return *grade;
    }
    // Closing the grid keeps or drops the last layout.
    void Fecha()
    {
        grade.reset();
        Mensagens();
    }
    TGridView* View() const { return grade->Views(0); }
    QString Layout() const { return GridLayout::Store(*View()); }
    QString S() { return grade->NomeSessaoLayout(View()); }
    qint64 Linhas(const QString& sessao, const QString& chave)
    {
        // A count gives one row even when nothing matches, so the first cell can be read without a
        // check.
        return con.SqlConnection()
            .Query("select count(*) from TINI where SESSAO = :s and CHAVE = :c",
                   {{"s", Variant(sessao), ftString}, {"c", Variant(chave), ftString}})
            .Rows[0][0]
            .AsInt64();
    }
    QStringList Lista()
    {
        QStringList l;
        grade->VisaoViewListar(View(), l, false);
        return l;
    }
    // A change every layout shows.
    void Muda(int largura = 222)
    {
        // Width, visibility and sorting all change, so a layout that loses one of them differs
        // from the text taken before. Another width tells two layouts apart: Muda() and Muda(150)
        // differ only in that.
        View()->ColumnByFieldName("NOME")->SetWidth(largura);
        View()->ColumnByFieldName("ATIVO")->SetVisible(false);
        View()->Model()->SortBy(View()->ColumnByFieldName("VALOR"), Qt::DescendingOrder);
    }
    QMenu* Menu() const { return grade->PopupMenuVisao(View()); }
    QMenu* SubmenuVisoes() const
    {
        // Found by object name, so the caption may change; nullptr when the menu has no such
        // entry.
        for (QAction* a : Menu()->actions())
            if (a->objectName() == "VISOES_")
                return a->menu();
        return nullptr;
    }
    QAction* Item(QMenu* m, const QString& texto) const
    {
        // The text must match exactly, and submenus are not searched; no match gives nullptr.
        for (QAction* a : m->actions())
            if (a->text() == texto)
                return a;
        return nullptr;
    }
    QStringList Textos(QMenu* m) const
    {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    }
    // Declared before grade so that it is destroyed after it: the grid is a child of the form,
    // which would otherwise delete it first.
    TFMClientes form;
    std::unique_ptr<TGradeVisoes> grade;
};

} // namespace visoestest
