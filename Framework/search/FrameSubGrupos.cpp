// The family, group and sub-group cascade.
#include "Framework/search/FrameSubGrupos.h"

#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/data/QORConnection.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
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

// Hears the record under the frame: another record (or the same one read again) lists the
// levels for the values it holds. A field written by the levels themselves is not news.
class TFrame_SubGrupos::TLigacaoRegistro : public TDataLink
{
public:
    explicit TLigacaoRegistro(TFrame_SubGrupos& f) : f_(f) {}

protected:
    void DataSetChanged() override
    {
        if (!f_.escolhendo_)
            MostraErros([&] { f_.CarregaRegistro(); });
    }
    void ActiveChanged() override
    {
        if (Active())
            DataSetChanged();
    }

private:
    TFrame_SubGrupos& f_;
};

TFrame_SubGrupos::TFrame_SubGrupos(QWidget* parent) : QWidget(parent), ligacao_(std::make_unique<TLigacaoRegistro>(*this))
{
    setObjectName(QStringLiteral("Frame_SubGrupos1"));
    auto* grade = new QGridLayout(this);
    grade->setContentsMargins(0, 0, 0, 0);
    auto celula = [&](QWidget* dono, const QString& rotulo, QWidget* controle, QLabel** label = nullptr) {
        auto* caixa = new QVBoxLayout(dono);
        caixa->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(rotulo, dono);
        caixa->addWidget(l);
        caixa->addWidget(controle);
        if (label)
            *label = l;
        return caixa;
    };
    auto nivel = [&](const QString& rotulo, int pos) {
        auto* painel = new QWidget(this);
        auto* c = new TTBLookupCombo(painel);
        c->setEditable(false);
        celula(painel, rotulo, c);
        grade->addWidget(painel, pos / 5, pos % 5);
        return c;
    };
    edFamilia = nivel(QString::fromUtf8("Família"), 0);
    edGrupo = nivel(QStringLiteral("Grupo"), 1);
    for (int i = 0; i < 7; ++i)
        edSubGrupo[static_cast<size_t>(i)] = nivel(QStringLiteral("Sub Grupo %1").arg(i + 1), i + 2);

    auto* painelUnidade = new QWidget(this);
    painelUnidade->setObjectName(QStringLiteral("PanelUnidade"));
    edUnidade = new TTBEdit(painelUnidade);
    edUnidade->setObjectName(QStringLiteral("edUnidade"));
    celula(painelUnidade, QStringLiteral("Unidade"), edUnidade, &lbUnidade);
    lbUnidade->setObjectName(QStringLiteral("lbUnidade"));
    grade->addWidget(painelUnidade, 2, 0);
    PanelClassificacao = new QWidget(this);
    PanelClassificacao->setObjectName(QStringLiteral("PanelClassificacao"));
    edClassificacao = new TTBLookupCombo(PanelClassificacao);
    edClassificacao->setObjectName(QStringLiteral("edClassificacao"));
    edClassificacao->setEditable(false);
    QLabel* lbClassificacao = nullptr;
    celula(PanelClassificacao, QString::fromUtf8("Classificação"), edClassificacao, &lbClassificacao);
    lbClassificacao->setObjectName(QStringLiteral("lbClassificacao"));
    grade->addWidget(PanelClassificacao, 1, 4);
    for (int c = 0; c < 5; ++c)
        grade->setColumnStretch(c, 1);
    painelUnidade->setVisible(false);
    PanelClassificacao->setVisible(false);

    for (int n = 0; n < 9; ++n) {
        Nivel(n)->setObjectName(n == 0 ? QStringLiteral("edFamilia")
                                       : n == 1 ? QStringLiteral("edGrupo") : QStringLiteral("edSubGrupo%1").arg(n - 1));
        connect(Nivel(n), &QComboBox::activated, this, [this, n] { MostraErros([&] { Escolheu(n); }); });
        Nivel(n)->installEventFilter(this);
    }
    connect(edClassificacao, &QComboBox::activated, this, [this] {
        MostraErros([&] {
            if (OnCloseUp)
                OnCloseUp(edSubGrupo[6]);
        });
    });
}

TFrame_SubGrupos::~TFrame_SubGrupos()
{
    ligacao_->SetDataSource(nullptr);
}

void TFrame_SubGrupos::SetUnidadeVisible(bool v)
{
    unidadeVisible_ = v;
    edUnidade->parentWidget()->setVisible(v);
}

void TFrame_SubGrupos::SetClassificacaoVisible(bool v)
{
    classificacaoVisible_ = v;
    PanelClassificacao->setVisible(v);
}

TTBLookupCombo* TFrame_SubGrupos::Nivel(int n) const
{
    if (n == 0)
        return edFamilia;
    if (n == 1)
        return edGrupo;
    return n >= 2 && n <= 8 ? edSubGrupo[static_cast<size_t>(n - 2)] : nullptr;
}

QString TFrame_SubGrupos::CampoNivel(int n) const
{
    if (n == 0)
        return DataFieldFamilia;
    if (n == 1)
        return DataFieldGrupo;
    return DataFieldSubGrupo[static_cast<size_t>(n - 2)];
}

bool TFrame_SubGrupos::Ligado(int n) const
{
    return Nivel(n)->DataSource() && Nivel(n)->Field();
}

TClassificacao TFrame_SubGrupos::Codigos() const
{
    TClassificacao r{};
    for (int n = 0; n < 9; ++n)
        r[static_cast<size_t>(n)] = Codigo(Nivel(n));
    return r;
}

qint64 TFrame_SubGrupos::ClasseMaterial() const
{
    return Codigo(edClassificacao);
}

void TFrame_SubGrupos::Esvazia(int DeNivel)
{
    for (int n = DeNivel; n < 9; ++n)
        Nivel(n)->SetItems({});
}

void TFrame_SubGrupos::Limpa(int DeNivel)
{
    for (int n = DeNivel; n < 9; ++n)
        if (Ligado(n) && !Nivel(n)->Field()->IsNull())
            Nivel(n)->Field()->Clear();
    Esvazia(DeNivel);
}

void TFrame_SubGrupos::AtualizaCombos()
{
    if (!Connection)
        return;
    Esvazia(0);
    for (int n = 0; n < 9; ++n) {
        TTBLookupCombo* c = Nivel(n);
        // A choice is written at once: the levels below are cleared on the same record.
        c->SetImmediatePost(true);
        c->SetDataField(DataSource ? CampoNivel(n) : QString());
        c->SetDataSource(DataSource);
    }
    const bool unidade = DataSource && unidadeVisible_;
    edUnidade->SetDataField(unidade ? DataFieldUnidade : QString());
    edUnidade->SetDataSource(unidade ? DataSource : nullptr);
    PreencheClassificacao();
    {
        const QScopedValueRollback<bool> proprio(escolhendo_, true);
        ligacao_->SetDataSource(DataSource);
    }
    CarregaRegistro();
}

void TFrame_SubGrupos::PreencheClassificacao()
{
    std::vector<TComboItem> itens;
    TDataSet* t = LookupTableClassificacao;
    TField* chave = t && t->Active() ? t->FindField(QStringLiteral("CODIGO")) : nullptr;
    if (chave) {
        TField* mostra = t->FindField(LookupFieldClassificacao);
        for (int r = 0; r < t->RecordCount(); ++r)
            itens.push_back({(mostra ? t->RowValue(r, mostra) : t->RowValue(r, chave)).AsString().toUpper(),
                             t->RowValue(r, chave).AsString()});
    }
    edClassificacao->SetItems(itens);
    edClassificacao->setCurrentIndex(-1);
}

void TFrame_SubGrupos::CarregaRegistro()
{
    if (!Connection)
        return;
    // Each level's list follows what the levels above hold.
    for (int n = 0; n < 9; ++n)
        Preenche(n);
    escolhidos_ = Codigos();
}

void TFrame_SubGrupos::Preenche(int n)
{
    const TClassificacao c = Codigos();
    QString sql;
    TTBLookupCombo* combo = Nivel(n);
    if (n == 0) {
        sql = QStringLiteral("select codigo, nome from TFAMILIA where cod_empresa = :cod_empresa order by nome");
    } else if (n == 1) {
        if (!c[0]) {
            combo->SetItems({});
            return;
        }
        sql = QStringLiteral("select codigo, nome from TFAMGRP where cod_empresa = :cod_empresa and (COD_FAMILIA = ") +
              QString::number(c[0]) + QStringLiteral(") order by nome");
    } else {
        const qint64 acima = c[static_cast<size_t>(n - 1)];
        // Nothing chosen above: an empty list.
        if (!acima || !c[0]) {
            combo->SetItems({});
            return;
        }
        sql = QStringLiteral("select codigo, descricao from TFAMSUB where cod_empresa = :cod_empresa and ") +
              CondicaoSubGrupo(n - 1, SubNiveisIndependentes, CodEmpresa, c[0], c[1], acima) +
              QStringLiteral(" order by descricao");
    }
    const TSqlResult r =
        Connection->SqlConnection().Query(sql, {{QStringLiteral("cod_empresa"), Variant(CodEmpresa), ftInteger}});
    std::vector<TComboItem> itens;
    // The blank entry first: choosing it clears the level (and, on a record, its field).
    if (!r.Rows.empty())
        itens.push_back({QString(), QString()});
    for (const auto& linha : r.Rows)
        itens.push_back({linha.at(1).AsString(), linha.at(0).AsString()});
    const QSignalBlocker bloqueio(combo);
    // On a record the list shows the record's value; otherwise nothing is chosen yet.
    combo->SetItems(itens);
    if (!Ligado(n))
        combo->setCurrentIndex(-1);
}

void TFrame_SubGrupos::Escolheu(int n)
{
    // A choice the record refused leaves the combo on the record's value: nothing changed.
    const bool mudou = Codigo(Nivel(n)) != escolhidos_[static_cast<size_t>(n)];
    if (mudou) {
        const QScopedValueRollback<bool> proprio(escolhendo_, true);
        // Whatever hung from the previous choice goes.
        Limpa(n + 1);
        if (n + 1 < 9)
            Preenche(n + 1);
    }
    escolhidos_ = Codigos();
    if (n >= 1 && OnCloseUp)
        OnCloseUp(Nivel(n));
}

bool TFrame_SubGrupos::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        for (int n = 0; n < 9 && (k == Qt::Key_Delete || k == Qt::Key_Backspace); ++n) {
            TTBLookupCombo* c = Nivel(n);
            if (watched != c)
                continue;
            // Delete and Backspace choose the blank entry, as the user could.
            if (c->count() > 0 && !c->ItemValue(c->currentIndex()).isEmpty()) {
                c->setCurrentIndex(0);
                emit c->activated(0);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrame_SubGrupos::Escolhe(int n, qint64 codigo)
{
    TTBLookupCombo* c = Nivel(n);
    if (!c)
        return false;
    for (int i = 0; i < c->count(); ++i)
        if (c->ItemValue(i) == QString::number(codigo)) {
            c->setCurrentIndex(i);
            emit c->activated(i);
            return true;
        }
    return false;
}
