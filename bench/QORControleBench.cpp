// A screen of 60 dictionary-driven field controls on the fixture's customer table (Firebird,
// embedded engine): time from the first control built to the screen shown and painted
// (target under 150 ms offscreen), and the cost per control, against the same screen made
// by hand of plain labels and line edits filled from the fields (baseline; ratio field
// controls / plain widgets).
#include "bench/BenchConexao.h"
#include "bench/BenchTiming.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int Controles = 60;

// Shows the screen and lets it paint.
void MostraEPinta(QWidget& tela)
{
    tela.resize(900, 700);
    tela.show();
    QCoreApplication::sendPostedEvents();
    tela.repaint();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto fb = bench::NovoBanco();
    if (!fb)
        return 1;
    QTemporaryDir cache;
    TQORConnection con;
    if (!bench::ConectaFixture(con, *fb, cache.path(), QStringLiteral("TCLIENTE")))
        return 1;
    const int pos = con.PosTabela(QStringLiteral("TCLIENTE"));
    XConexao = &con;
    TTB clientes;
    clientes.SetName(QStringLiteral("TBCliente"));
    clientes.SetConnection(&con);
    clientes.SetTableName(QStringLiteral("TCLIENTE"));
    clientes.SetFilter(QStringLiteral("COD_EMPRESA = 1"));
    clientes.SetFiltered(true);
    clientes.Open();
    TDataSource fonte;
    fonte.SetDataSet(&clientes);
    QStringList campos;
    for (const TSatrib& a : XTabelasSistema[static_cast<size_t>(pos)].Campos)
        campos.append(a.Campo);

    // One run first, so fonts and styles are loaded before anything is timed.
    for (int aquecimento = 0; aquecimento < 2; ++aquecimento) {
        QWidget tela;
        TComponent dono;
        auto* g = new QGridLayout(&tela);
        for (int i = 0; i < Controles; ++i) {
            auto* c = new TQORControle(&tela, &dono);
            c->SetDataSource(&fonte);
            c->SetDataField(campos[i % campos.size()]);
            c->Loaded();
            g->addWidget(c, i / 4, i % 4);
        }
        MostraEPinta(tela);
    }

    int editores = 0;
    const double controles = bench::MedianMs(7, [&] {
        QWidget tela;
        TComponent dono;
        auto* g = new QGridLayout(&tela);
        for (int i = 0; i < Controles; ++i) {
            auto* c = new TQORControle(&tela, &dono);
            c->SetDataSource(&fonte);
            c->SetDataField(campos[i % campos.size()]);
            c->Loaded();
            g->addWidget(c, i / 4, i % 4);
        }
        MostraEPinta(tela);
        editores = 0;
        for (auto* c : tela.findChildren<TQORControle*>())
            editores += c->prop_Controle() ? 1 : 0;
    });
    const double simples = bench::MedianMs(7, [&] {
        QWidget tela;
        auto* g = new QGridLayout(&tela);
        for (int i = 0; i < Controles; ++i) {
            auto* caixa = new QWidget(&tela);
            auto* v = new QVBoxLayout(caixa);
            v->setContentsMargins(0, 1, 0, 0);
            const TField* f = clientes.FindField(campos[i % campos.size()]);
            v->addWidget(new QLabel(f ? f->DisplayLabel() : QString(), caixa));
            auto* e = new QLineEdit(f ? f->DisplayText() : QString(), caixa);
            e->setFixedHeight(24);
            v->addWidget(e);
            g->addWidget(caixa, i / 4, i % 4);
        }
        MostraEPinta(tela);
    });
    std::printf("Screen of %d field controls (%d editors built) to first show: %.1f ms (target 150 ms: %.2f of it), "
                "%.2f ms per control\n",
                Controles, editores, controles, controles / 150.0, controles / Controles);
    std::printf("Same screen of plain labels and line edits (baseline): %.1f ms; ratio field controls / plain %.2f\n",
                simples, simples > 0 ? controles / simples : 0.0);
    XConexao = nullptr;
    return 0;
}
