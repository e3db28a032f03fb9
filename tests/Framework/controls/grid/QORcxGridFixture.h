// The framework grid's fixture: a 1,000-row customer table on Firebird embedded with the
// dictionary rows the grid's editors need, and a grid whose modal and desktop steps are recorded.
#pragma once
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/DS.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "tests/support/Telas.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QTreeView>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace frameworkgridtest {

using namespace testsupport;

inline constexpr int kLinhas = 1000;

inline void Tecla(QWidget* alvo, int tecla, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& texto = QString())
{
    QKeyEvent press(QEvent::KeyPress, tecla, mods, texto);
    QApplication::sendEvent(alvo, &press);
    QKeyEvent release(QEvent::KeyRelease, tecla, mods, texto);
    QApplication::sendEvent(alvo, &release);
}

// Runs the posted messages until none is left.
inline void Mensagens()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A grid whose modal and desktop steps are recorded instead of shown, and whose table
// search returns a chosen city.
class TGradeTeste : public TQORcxGrid
{
public:
    using TQORcxGrid::TQORcxGrid;
    std::function<void(QDialog&)> AoAbrirTelaCheia;
    QStringList Enderecos;
    QString FiltroDaPesquisa;
    QString NomePesquisa;
    int CidadeEscolhida = 0; // 0: nothing chosen
    bool Executa(TTB* t, const QString& nome, const QString& tela) { return TQORcxGrid::ExecutaPesquisaTabela(t, nome, tela); }
    void DoBotaoNavegadorClicado(TGridNavigator*, int AButtonIndex, bool&) override { Cliques.append(AButtonIndex); }
    QList<int> Cliques;
    int Exportacoes = 0, Impressoes = 0;
    void ExportGridData() override { ++Exportacoes; }
    void ImprimirGrid() override { ++Impressoes; }

protected:
    void ExecutaTelaCheia(QDialog& Form) override
    {
        if (AoAbrirTelaCheia)
            AoAbrirTelaCheia(Form);
    }
    void AbreEndereco(const QString& Endereco) override { Enderecos.append(Endereco); }
    bool ExecutaPesquisaTabela(TTB* Tabela, const QString& Nome, const QString& Tela) override
    {
        (void)Tela;
        FiltroDaPesquisa = Tabela->prop_Filtro2;
        NomePesquisa = Nome;
        if (!CidadeEscolhida)
            return false;
        Tabela->prop_Filtro2 = QStringLiteral("CODIGO = %1").arg(CidadeEscolhida);
        Tabela->Open();
        return Tabela->RecordCount() == 1;
    }
};

// A set-up for Grade: the LIMITE column fails the values above 50.
inline void ValidaLimite(TGradeTeste& g)
{
    g.Views(0)->ColumnByFieldName("LIMITE")->OnValidateDrawValue =
        [](TGridColumn*, int, const Variant& v, TGridValidateInfo& info) {
            if (!v.IsNullOrEmpty() && v.AsDouble() > 50) {
                info.ErrorType = gveError;
                info.ErrorText = QString::fromUtf8("Limite acima do permitido");
            }
        };
}

class GradeFirebird : public TSuiteFirebird<GradeFirebird>
{
protected:
    // One database for the suite; the dictionary rows the grid's editors need are set here.
    static void SetUpTestSuite()
    {
        PreparaBanco([](TSqlConnection& c) {
            c.StartTransaction();
            // 997 rows besides the fixture's three, in one statement.
            c.Execute(QStringLiteral("insert into TCLIENTE (COD_EMPRESA, CODIGO, NOME, TIPO, SITUACAO, COD_CIDADE, NOME_CIDADE, LIMITE, ATIVO) "
                                     "with recursive n (i) as (select 1 from rdb$database union all select i + 1 from n where i < %1) "
                                     "select 1, 100 + i, 'CLIENTE ' || lpad(i, 4, '0'), iif(mod(i, 3) = 0, 'J', 'F'), 'A', 1, "
                                     "'SÃO PAULO', i * 10.5, 1 from n")
                          .arg(kLinhas - 3));
            c.Execute("update SATRIB set PROPRIEDADE_CONTROLE = '1;0' where ARQUIVO = 'TCLIENTE' and NOME = 'ATIVO'");
            c.Execute("update SATRIB set TIPO_CONTROLE = 'lookupComboBox', SOMENTE_LEITURA = 0, PROPRIEDADE_CONTROLE = "
                      "'NOME|select CODIGO, NOME from TCIDADE where CODIGO >= :cod_Empresa order by NOME|"
                      "COD_CIDADE=CODIGO;NOME_CIDADE=NOME' where ARQUIVO = 'TCLIENTE' and NOME = 'NOME_CIDADE'");
            c.Execute("update SATRIB set PROPRIEDADE_CONTROLE = 'TCIDADE|COD_CIDADE=CODIGO;NOME_CIDADE=NOME|CIDADES||NOME=NOME_CIDADE' "
                      "where ARQUIVO = 'TCLIENTE' and NOME = 'COD_CIDADE'");
            c.Execute("update SATRIB set HINT = 'Nome completo', DISPLAY_ABREVIADO = 'Nm.' where ARQUIVO = 'TCLIENTE' and NOME = 'NOME'");
            c.Commit();
        });
    }

    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        if (HasFatalFailure())
            return;
        // Each test starts without the layouts an earlier test's grid kept.
        con.SqlConnection().Execute("delete from TINI");
        XConexao = &con;
        XCodEmpresaAtual = 1;
        tb.SetName("TBCliente");
        tb.SetConnection(&con);
        tb.SetTableName("TCLIENTE");
        tb.prop_TabelaVaziaPrimeiraExecucao = false;
        tb.SetIndexFieldNames("COD_EMPRESA;CODIGO");
        fonte.SetDataSet(&tb);
        janela.resize(1000, 520);
        new QVBoxLayout(&janela);
    }
    void TearDown() override
    {
        grade.reset();
        tb.Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XConexao = nullptr;
        XTBEmpresa = nullptr;
        XCodEmpresaAtual = 0;
        XTabelasSistema.clear();
        XListaImagens = nullptr;
        XIndiceImagemPesquisa = 0;
        TSuiteFirebird::TearDown();
    }

    // The grid over the table with these columns, loaded before or after the table opens.
    TGradeTeste& Grade(const QStringList& campos = {"COD_EMPRESA", "CODIGO", "NOME", "TIPO", "NOME_CIDADE", "ATIVO", "LIMITE"},
                       bool abreAntes = true, const std::function<void(TGradeTeste&)>& prepara = {})
    {
        grade = std::make_unique<TGradeTeste>(nullptr, &janela);
        grade->SetName("GradeClientes");
        janela.layout()->addWidget(grade.get());
        grade->CriaVisao();
        grade->Views(0)->SetDataSource(&fonte);
        for (const QString& c : campos)
            grade->CriaCampo(c, false, 0, false);
        if (prepara)
            prepara(*grade);
        if (abreAntes)
            tb.Open();
        grade->Loaded();
        if (!abreAntes)
            tb.Open();
        Mensagens();
        janela.show();
        ProcessEventsUntil([&] { return grade->isVisible(); }, 5000);
        return *grade;
    }
    TGridView* View() const { return grade->Views(0); }
    TGridColumn* Coluna(const QString& campo) const { return View()->ColumnByFieldName(campo); }
    QModelIndex Celula(int linha, const QString& campo)
    {
        return View()->Model()->IndexOfDataRow(linha, Coluna(campo)->Index());
    }
    QWidget* Edita(const QModelIndex& i)
    {
        View()->TreeView()->setFocus();
        View()->TreeView()->setCurrentIndex(i);
        EXPECT_TRUE(View()->ShowEditor());
        return View()->ActiveEditor();
    }
    int BotaoExtra(const QString& hint) const
    {
        for (int i = nbStandardCount; i < View()->Navigator()->ButtonCount(); ++i)
            if (View()->Navigator()->ButtonHint(i) == hint)
                return i;
        return -1;
    }
    // The window as it is drawn (also written to ZEQ_SHOT_DIR when that names a folder): what
    // a test grabs it asserts.
    QImage Grava(const QString& nome)
    {
        QCoreApplication::sendPostedEvents();
        return SalvaTela(janela, nome);
    }
    // Where a cell, a widget of the window or a header section lies in its picture.
    QRect NaFoto(const QImage& foto, const QModelIndex& i) const
    {
        QTreeView* t = View()->TreeView();
        return RegiaoNaTela(foto, janela, *t->viewport(), t->visualRect(i));
    }
    QRect NaFoto(const QImage& foto, const QWidget& w) const { return RegiaoNaTela(foto, janela, w); }
    QRect CabecalhoNaFoto(const QImage& foto, TGridColumn* c) const
    {
        QHeaderView* h = View()->TreeView()->header();
        return RegiaoNaTela(foto, janela, *h->viewport(),
                            QRect(h->sectionViewportPosition(c->Index()), 0, h->sectionSize(c->Index()), h->height()));
    }

    TDialogosGravados dialogos;
    TTB tb;
    TDS fonte;
    QWidget janela;
    std::unique_ptr<TGradeTeste> grade;
};

} // namespace frameworkgridtest
