// The word-processor window over a rich-text field: a rich edit under a ribbon of tabs, and
// the bar "Sair" with "Gravar e Sair" and "Cancelar".
#pragma once
#include <QDialog>

class QAction;
class QTabWidget;
class QTextEdit;

class TFMZEQWordEditor : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool SalvarAoFechar READ SalvarAoFechar)

public:
    explicit TFMZEQWordEditor(QWidget* parent = nullptr);

    QTextEdit* RichEdit() const { return edit_; }
    QTabWidget* Ribbon() const { return ribbon_; }
    QAction* acSair() const { return acSair_; }
    QAction* acCancelar() const { return acCancelar_; }
    // Set by "Gravar e Sair"; false when the window opens.
    bool SalvarAoFechar() const { return salvar_; }
    // Makes the text and the ribbon's editing commands read-only.
    void SetReadOnly(bool readOnly);

    // Whether the window may close: without the save flag, a changed document asks
    // "Sair sem salvar?" first.
    bool FormCloseQuery();

public slots:
    void reject() override;

private:
    void MontaRibbon();
    QAction* Acao(const QString& texto, const QString& nome, const QString& tema, bool edita);

    QTextEdit* edit_ = nullptr;
    QTabWidget* ribbon_ = nullptr;
    QAction* acSair_ = nullptr;
    QAction* acCancelar_ = nullptr;
    QList<QAction*> edicao_; // disabled while read-only
    bool salvar_ = false;
};
