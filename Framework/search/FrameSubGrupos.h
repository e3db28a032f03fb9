// TFrame_SubGrupos: family, group and up to seven sub-group levels to narrow products by,
// each level listing only what hangs from the level above; optionally bound to a record
// whose fields the levels edit.
#pragma once
#include "Framework/search/PoliticaPesquisa.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class TDataSet;
class TDataSource;
class TQORConnection;
class TTBEdit;
class TTBLookupCombo;

class TFrame_SubGrupos : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame_SubGrupos(QWidget* parent = nullptr);
    ~TFrame_SubGrupos() override;

    TQORConnection* Connection = nullptr;
    int CodEmpresa = 1;
    bool SubNiveisIndependentes = false;
    // Raised after a level below the family is chosen, with that level's combo.
    std::function<void(TTBLookupCombo* Sender)> OnCloseUp;

    // The record whose fields the levels (and the unit edit) edit; none: the levels only
    // choose. Bound at the next AtualizaCombos.
    TDataSource* DataSource = nullptr;
    QString DataFieldUnidade, DataFieldFamilia, DataFieldGrupo;
    std::array<QString, 7> DataFieldSubGrupo;

    bool UnidadeVisible() const { return unidadeVisible_; }
    void SetUnidadeVisible(bool v);
    bool ClassificacaoVisible() const { return classificacaoVisible_; }
    void SetClassificacaoVisible(bool v);
    // The material classes offered (key CODIGO) and the column shown; read at AtualizaCombos.
    TDataSet* LookupTableClassificacao = nullptr;
    QString LookupFieldClassificacao = QStringLiteral("DESCRICAO");

    // Empties every level, binds the levels to the record and lists the company's families
    // again (and, on a record, the levels its fields hold).
    void AtualizaCombos();
    // The codes chosen, family first; 0 where nothing is chosen.
    TClassificacao Codigos() const;
    // The material class chosen; 0 for none.
    qint64 ClasseMaterial() const;
    // Chooses a level's row by its code, as the user would, and refills the levels below.
    bool Escolhe(int Nivel, qint64 Codigo);

    QLabel* lbUnidade = nullptr;
    TTBEdit* edUnidade = nullptr;
    QWidget* PanelClassificacao = nullptr;
    TTBLookupCombo* edClassificacao = nullptr;
    TTBLookupCombo* edFamilia = nullptr;
    TTBLookupCombo* edGrupo = nullptr;
    std::array<TTBLookupCombo*, 7> edSubGrupo{};
    // Level 0 is the family, 1 the group, 2 to 8 the sub-groups.
    TTBLookupCombo* Nivel(int n) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TLigacaoRegistro;
    QString CampoNivel(int n) const;
    bool Ligado(int n) const;
    void Escolheu(int Nivel);
    void Preenche(int Nivel);
    void PreencheClassificacao();
    // Empties the lists from a level down.
    void Esvazia(int DeNivel);
    // Empties the levels from one down: on a record, its fields too.
    void Limpa(int DeNivel);
    // The lists again for the record's values.
    void CarregaRegistro();

    bool unidadeVisible_ = false;
    bool classificacaoVisible_ = false;
    bool escolhendo_ = false;
    TClassificacao escolhidos_{};
    std::unique_ptr<TLigacaoRegistro> ligacao_;
};
