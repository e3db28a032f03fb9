// The record view: one editor per visible field of a data source's current record, with a
// navigator, confirmed or cancelled as a whole.
#pragma once
#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class TDataSource;
class TTBNavigator;

class TZEQRecordView
{
public:
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source) { source_ = source; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }

    // The dialog, not yet shown: tests drive it, Execute shows it modally.
    std::unique_ptr<QDialog> CriaDialogo() const;
    // Confirming writes a pending edit and gives true; cancelling drops it and gives false.
    bool Conclui(QDialog& dialogo, bool confirmado) const;
    bool Execute();

    // The Locate button's dialog: a field of the record and the value to look for.
    std::unique_ptr<QDialog> CriaDialogoLocaliza(QWidget* pai = nullptr) const;
    // Moves to the first record whose field holds the value (letter case ignored); a value
    // no record holds is told to the user and the dialog stays open.
    bool Localiza(QDialog& dialogoLocaliza) const;
    // Runs a modal dialog and gives its result; exec() when empty (tests drive it).
    std::function<int(QDialog& Dialogo)> ExecucaoModal;

private:
    TDataSource* source_ = nullptr;
    QString caption_;
};

// The record view's navigator inside a dialog from CriaDialogo.
TTBNavigator* NavegadorDoDialogo(QDialog& dialogo);
// The locate dialog's field list and value edit.
class QComboBox;
class QLineEdit;
QComboBox* CampoDoLocaliza(QDialog& dialogoLocaliza);
QLineEdit* ValorDoLocaliza(QDialog& dialogoLocaliza);
