// The record view: one editor per visible field of a data source's current record, with a
// navigator, confirmed or cancelled as a whole.
#pragma once
#include <QString>
#include <memory>

class QDialog;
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

private:
    TDataSource* source_ = nullptr;
    QString caption_;
};

// The record view's navigator inside a dialog from CriaDialogo.
TTBNavigator* NavegadorDoDialogo(QDialog& dialogo);
