#pragma once
// The rules manager of a view's conditional formatting.
#include "platform/ui/grid/GridFormatRules.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TGridDataModel;

// Edits a copy of the model's rules; Apply() gives them to the model. The widgets carry
// object names: "regras", "novaRegra", "excluirRegra", "coluna", "condicao", "valor1",
// "valor2", "fundo", "corTexto", "negrito", "linhaInteira".
class TGridFormatRulesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TGridFormatRulesDialog(TGridDataModel* model, QWidget* parent = nullptr);

    const std::vector<TGridFormatRule>& Rules() const { return rules_; }
    // A new rule on the first column, selected for editing.
    void AddRule();
    void DeleteRule();
    void Apply();
    // The colours offered ("(nenhuma)" first, then the named ones).
    static QColor ColorOf(const QString& caption);

private:
    void Select(int row);
    void FormChanged();
    QString RuleText(const TGridFormatRule& r) const;
    void SetColor(QComboBox* box, const QColor& color);

    TGridDataModel* model_;
    std::vector<TGridFormatRule> rules_;
    int current_ = -1;
    int loading_ = 0;
    QListWidget* list_;
    QPushButton* delete_;
    QComboBox* column_;
    QComboBox* operator_;
    QLineEdit* value1_;
    QLineEdit* value2_;
    QComboBox* background_;
    QComboBox* text_;
    QCheckBox* bold_;
    QCheckBox* wholeRow_;
};
