// The plug-in registration window: a navigator, a grid and a rich edit over the plug-in
// table, and a "Fechar" button.
#pragma once
#include <QDialog>
#include <functional>

class QGroupBox;
class QPushButton;
class TDataSource;
class TTBGrid;
class TTBNavigator;
class TTBRichEdit;

class TFMCadPlugin : public QDialog
{
    Q_OBJECT
public:
    explicit TFMCadPlugin(QWidget* parent = nullptr);

    QPushButton* BitBtn1() const { return fechar_; }
    TTBNavigator* TBNavigator1() const { return navegador_; }
    TTBGrid* TBGrid1() const { return grade_; }
    TTBRichEdit* TBRichEdit1() const { return rico_; }

public slots:
    void BitBtn1Click();

private:
    QPushButton* fechar_ = nullptr;
    QGroupBox* grupo_ = nullptr;
    TTBNavigator* navegador_ = nullptr;
    TTBGrid* grade_ = nullptr;
    TTBRichEdit* rico_ = nullptr;
};

// Creates the window, binds its navigator and grid to Fonte, shows it modally (through
// Mostrar when given: tests drive it) and frees it. The name is spelled so in the library.
void CadatraPlugin(TDataSource* Fonte, const std::function<void(TFMCadPlugin& form)>& Mostrar = {});
