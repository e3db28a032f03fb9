// TFMTBGridPesquisa: the classic grid's search dialog. It shows the classic grid's columns
// in a framework grid over the same data source, where the user can search, group, filter
// and export; moving there moves the classic grid's record.
#pragma once
#include <QDialog>

class QPushButton;
class QWidget;
class TGridColumn;
class TGridView;
class TQORcxGrid;
class TTBGrid;

class TFMTBGridPesquisa : public QDialog
{
    Q_OBJECT
public:
    // Sized from the monitor the dialog is on (FormCreate).
    explicit TFMTBGridPesquisa(QWidget* parent = nullptr);
    ~TFMTBGridPesquisa() override;

    // Fills the view from a classic grid: its selected columns with their titles, and the
    // editors its control types ask for. The caller binds the view to the classic grid's
    // data source first. The view stays in an update until AplicaBestFit.
    void CarregaDados(TTBGrid* pGrid);
    // Ends the update begun by CarregaDados and sizes every column to its content.
    void AplicaBestFit();
    void Button3Click();

    // The view every column goes in.
    TGridView* View() const;

    enum { wmAplicaBestFit = 1025 };

    TQORcxGrid* QORcxGrid1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancelar
    QPushButton* Button3 = nullptr; // Exportar dados...

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void FormCreate();
    void AplicaTipoControle(TTBGrid* pGrid, const QString& Entrada);

    bool emAtualizacao_ = false;
};
