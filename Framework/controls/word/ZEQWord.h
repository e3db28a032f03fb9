// Edits a rich-text blob field in the word-processor window.
#pragma once
#include "platform/rtl/Component.h"

#include <QObject>
#include <QString>
#include <functional>

class TDataSource;
class TFMZEQWordEditor;

class TZEQWord : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TZEQWord(TComponent* owner = nullptr, QObject* parent = nullptr);

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source) { dataSource_ = source; }
    QString DataField() const { return dataField_; }
    void SetDataField(const QString& name) { dataField_ = name; }
    // The window's caption; empty: the window's own ("Editor").
    QString Caption;

    // Opens the field's document (read-only unless the dataset edits or inserts) and, when
    // the user changed it and chose "Gravar e Sair", writes it back as RTF. True when the
    // field was written. Errors of the data layer are raised to the caller.
    Q_INVOKABLE bool Execute();

    // Shows the window modally; tests drive it instead.
    std::function<void(TFMZEQWordEditor& editor)> Mostrar;

private:
    TDataSource* dataSource_ = nullptr;
    QString dataField_;
};
