// The family, group and sub-group cascade.
#include "Framework/search/FrameSubGrupos.h"

#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/data/QORConnection.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

qint64 Codigo(const TTBLookupCombo* c)
{
    if (!c || c->currentIndex() < 0)
        return 0;
    bool ok = false;
    const qint64 v = c->ItemValue(c->currentIndex()).toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

TFrame_SubGrupos::TFrame_SubGrupos(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_SubGrupos1"));
    auto* grade = new QGridLayout(this);
    grade->setContentsMargins(0, 0, 0, 0);
    auto celula = [&](const QString& rotulo, int pos) {
        auto* caixa = new QVBoxLayout;
        caixa->addWidget(new QLabel(rotulo, this));
        auto* c = new TTBLookupCombo(this);
        c->setEditable(false);
        caixa->addWidget(c);
        grade->addLayout(caixa, pos / 5, pos % 5);
        return c;
    };
    edFamilia = celula(QString::fromUtf8("Família"), 0);
    edGrupo = celula(QStringLiteral("Grupo"), 1);
    for (int i = 0; i < 7; ++i)
        edSubGrupo[static_cast<size_t>(i)] = celula(QStringLiteral("Sub Grupo %1").arg(i + 1), i + 2);
    for (int n = 0; n < 9; ++n) {
        Nivel(n)->setObjectName(n == 0 ? QStringLiteral("edFamilia")
                                       : n == 1 ? QStringLiteral("edGrupo") : QStringLiteral("edSubGrupo%1").arg(n - 1));
        connect(Nivel(n), &QComboBox::activated, this, [this, n] { MostraErros([&] { Escolheu(n); }); });
    }
}

TTBLookupCombo* TFrame_SubGrupos::Nivel(int n) const
{
    if (n == 0)
        return edFamilia;
    if (n == 1)
        return edGrupo;
    return n >= 2 && n <= 8 ? edSubGrupo[static_cast<size_t>(n - 2)] : nullptr;
}

TClassificacao TFrame_SubGrupos::Codigos() const
{
    TClassificacao r{};
    for (int n = 0; n < 9; ++n)
        r[static_cast<size_t>(n)] = Codigo(Nivel(n));
    return r;
}

void TFrame_SubGrupos::Limpa(int DeNivel)
{
    for (int n = DeNivel; n < 9; ++n)
        Nivel(n)->SetItems({});
}

void TFrame_SubGrupos::AtualizaCombos()
{
    if (!Connection)
        return;
    Limpa(0);
    Preenche(0);
}

void TFrame_SubGrupos::Preenche(int n)
{
    const TClassificacao c = Codigos();
    QString sql;
    if (n == 0) {
        sql = QStringLiteral("select codigo, nome from TFAMILIA where cod_empresa = :cod_empresa order by nome");
    } else if (n == 1) {
        if (!c[0])
            return;
        sql = QStringLiteral("select codigo, nome from TFAMGRP where cod_empresa = :cod_empresa and (COD_FAMILIA = ") +
              QString::number(c[0]) + QStringLiteral(") order by nome");
    } else {
        const qint64 acima = c[static_cast<size_t>(n - 1)];
        // Nothing chosen above: an empty list.
        if (!acima || !c[0])
            return;
        sql = QStringLiteral("select codigo, descricao from TFAMSUB where cod_empresa = :cod_empresa and ") +
              CondicaoSubGrupo(n - 1, SubNiveisIndependentes, CodEmpresa, c[0], c[1], acima) +
              QStringLiteral(" order by descricao");
    }
    const TSqlResult r =
        Connection->SqlConnection().Query(sql, {{QStringLiteral("cod_empresa"), Variant(CodEmpresa), ftInteger}});
    std::vector<TComboItem> itens;
    for (const auto& linha : r.Rows)
        itens.push_back({linha.at(1).AsString(), linha.at(0).AsString()});
    TTBLookupCombo* combo = Nivel(n);
    const QSignalBlocker bloqueio(combo);
    combo->SetItems(itens);
    combo->setCurrentIndex(-1);
}

void TFrame_SubGrupos::Escolheu(int n)
{
    // Whatever hung from the previous choice goes.
    Limpa(n + 1);
    if (n + 1 < 9)
        Preenche(n + 1);
    if (n >= 1 && OnCloseUp)
        OnCloseUp(n == 8 ? edSubGrupo[6] : Nivel(n));
}

bool TFrame_SubGrupos::Escolhe(int n, qint64 codigo)
{
    TTBLookupCombo* c = Nivel(n);
    if (!c)
        return false;
    for (int i = 0; i < c->count(); ++i)
        if (c->ItemValue(i) == QString::number(codigo)) {
            if (c->currentIndex() == i)
                return true; // the same choice again changes nothing
            c->setCurrentIndex(i);
            Escolheu(n);
            return true;
        }
    return false;
}
