// The import and export components scripts and forms reach under the framework's names:
// the spreadsheet import, its wizard, and the two export components.
#pragma once
#include "platform/rtl/Component.h"
#include "platform/sheet/SheetReader.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWizard;
class TDataSet;

// Reads a sheet of an XLS, XLSX or CSV file into a dataset: one appended and posted record
// per row, each mapped field assigned from its column through the field's own conversion.
// A row the dataset refuses is cancelled, logged in ErrorLog and skipped.
class TZEQImportXLS : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QString SheetName MEMBER SheetName)
    Q_PROPERTY(int SheetIndex MEMBER SheetIndex)
    Q_PROPERTY(QStringList Map MEMBER Map)
    Q_PROPERTY(int SkipFirstRows MEMBER SkipFirstRows)
    Q_PROPERTY(int ImportRecCount MEMBER ImportRecCount)
    Q_PROPERTY(QStringList ErrorLog READ ErrorLog)
    Q_PROPERTY(int ImportedRecs READ ImportedRecs)

public:
    explicit TZEQImportXLS(TComponent* owner = nullptr, QObject* parent = nullptr);

    TDataSet* DataSet = nullptr;
    QString FileName;
    QString SheetName;     // wins over SheetIndex when set
    int SheetIndex = 0;
    // "FIELD=COLUMN": the column by its letters ("B", as the wizard writes it) or, for text
    // that is not column letters and when the first rows are skipped, by the caption in the
    // first row. Letters always name their column, whatever the captions say. Empty: every
    // field whose name is a caption.
    QStringList Map;
    int SkipFirstRows = 1; // rows before the data (the captions)
    int ImportRecCount = 0; // 0: every row
    // Filled cells the sheet may hold; past it the import stops before any record is added.
    qint64 MaxCells = TSheetLimits().MaxCells;

    QStringList ErrorLog() const { return errors_; }
    int ImportedRecs() const { return imported_; }

    // True when every row went in. Errors that stop the whole import (no dataset, a file
    // that cannot be read, a field or column of the map that does not exist) are raised.
    Q_INVOKABLE bool Execute();

private:
    QStringList errors_;
    int imported_ = 0;
};

// The import wizard: the file, the sheet with a preview and the rows to skip, the columns
// of each field, then the import.
class TZEQImportWizard : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)

public:
    explicit TZEQImportWizard(TComponent* owner = nullptr, QObject* parent = nullptr);

    TDataSet* DataSet = nullptr;
    QString FileName; // the first page's starting value
    qint64 MaxCells = TSheetLimits().MaxCells; // as TZEQImportXLS's
    // Runs the wizard; tests drive it instead. Returns QDialog::Accepted to import.
    std::function<int(QWizard& wizard)> Mostrar;

    // True when the wizard was finished and the import ran; the outcome is shown to the user.
    Q_INVOKABLE bool Execute();
    const TZEQImportXLS& Importacao() const { return importacao_; }

private:
    TZEQImportXLS importacao_;
};

// Exports nothing yet: tells the user so.
class TZEQExport3Dialog : public QObject, public TComponent
{
    Q_OBJECT
public:
    explicit TZEQExport3Dialog(TComponent* owner = nullptr, QObject* parent = nullptr);
    TDataSet* DataSet = nullptr;
    Q_INVOKABLE bool Execute();
};

// Writes the dataset's visible fields to an XLSX workbook, captions first.
class TZEQExport3XLS : public QObject, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)
public:
    explicit TZEQExport3XLS(TComponent* owner = nullptr, QObject* parent = nullptr);
    TDataSet* DataSet = nullptr;
    QString FileName; // empty: asked with a save dialog
    // True when the file was written; errors are raised.
    Q_INVOKABLE bool Execute();
};
