// TFrame_SubGrupos: family, group and up to seven sub-group levels to narrow products by,
// each level listing only what hangs from the level above.
#pragma once
#include "Framework/search/PoliticaPesquisa.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class TQORConnection;
class TTBLookupCombo;

class TFrame_SubGrupos : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame_SubGrupos(QWidget* parent = nullptr);

    TQORConnection* Connection = nullptr;
    int CodEmpresa = 1;
    bool SubNiveisIndependentes = false;
    // Raised after a level below the family is chosen, with that level's combo.
    std::function<void(TTBLookupCombo* Sender)> OnCloseUp;

    // Empties every level and lists the company's families again.
    void AtualizaCombos();
    // The codes chosen, family first; 0 where nothing is chosen.
    TClassificacao Codigos() const;
    // Chooses a level's row by its code, as the user would, and refills the levels below.
    bool Escolhe(int Nivel, qint64 Codigo);

    TTBLookupCombo* edFamilia = nullptr;
    TTBLookupCombo* edGrupo = nullptr;
    std::array<TTBLookupCombo*, 7> edSubGrupo{};
    // Level 0 is the family, 1 the group, 2 to 8 the sub-groups.
    TTBLookupCombo* Nivel(int n) const;

private:
    void Escolheu(int Nivel);
    void Preenche(int Nivel);
    void Limpa(int DeNivel);
};
