// The advanced filter's editor: a tree of groups and conditions over the searchable fields.
#pragma once
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "platform/ui/grid/GridColumn.h"

#include <QWidget>
#include <map>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A field the editor offers, with what its value editor needs.
struct TFiltroCampo
{
    TInfoCampos Info;
    std::vector<TGridComboItem> Itens; // "Lista": the value list (text, value)
    QString Marcado;                   // "CheckBox": the stored checked and unchecked values
    QString Desmarcado;
};

// A group row holds its AND/OR/NOT choice; a condition row a field, an operator and a
// value editor chosen by the field's control kind (text, check box, list, date). Tests
// drive it through its public members.
class TFiltroEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TFiltroEditor(QWidget* parent = nullptr);

    void SetCampos(std::vector<TFiltroCampo> campos); // clears the conditions
    const std::vector<TFiltroCampo>& Campos() const { return campos_; }

    TGridFilterCriteria Criteria() const;
    // Conditions on items that are no offered field are dropped.
    void SetCriteria(const TGridFilterCriteria& criteria);
    void Clear();
    void FocaPrimeiraCondicao();

    // The buttons' actions: on the current group (the current row's group), else the root.
    QTreeWidgetItem* AdicionaCondicao();
    QTreeWidgetItem* AdicionaGrupo();
    void RemoveAtual(); // the root stays

    QTreeWidget* Arvore() const { return arvore_; }
    QTreeWidgetItem* Raiz() const;
    // The widgets of a row.
    QComboBox* ComboGrupo(QTreeWidgetItem* grupo) const;
    QComboBox* ComboCampo(QTreeWidgetItem* condicao) const;
    QComboBox* ComboOperador(QTreeWidgetItem* condicao) const;
    QWidget* EditorValor(QTreeWidgetItem* condicao, int i = 0) const; // the i-th value's editor
    QPushButton* BotaoCondicao() const { return botaoCondicao_; }
    QPushButton* BotaoGrupo() const { return botaoGrupo_; }
    QPushButton* BotaoRemover() const { return botaoRemover_; }

    static QString TextoOperador(TGridFilterOperator op);

private:
    QTreeWidgetItem* NovoGrupo(QTreeWidgetItem* pai, TGridFilterBoolOperator op);
    QTreeWidgetItem* NovaCondicao(QTreeWidgetItem* pai, const TGridFilterItem* origem);
    void MontaValor(QTreeWidgetItem* condicao, const TGridFilterItem* origem);
    void Carrega(QTreeWidgetItem* grupo, const TGridFilterItem& item);
    TGridFilterItem Le(QTreeWidgetItem* item) const;
    QTreeWidgetItem* GrupoAtual() const;
    const TFiltroCampo* Campo(int indice) const;
    int IndiceCampo(const QString& nome) const;

    std::vector<TFiltroCampo> campos_;
    // The loaded condition of a row while its field and operator stay: values the
    // editors show the same are read back as they were stored (kinds, display texts).
    std::map<const QTreeWidgetItem*, TGridFilterItem> origens_;
    QTreeWidget* arvore_;
    QPushButton* botaoCondicao_;
    QPushButton* botaoGrupo_;
    QPushButton* botaoRemover_;
};
