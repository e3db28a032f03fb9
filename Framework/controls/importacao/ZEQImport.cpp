// The spreadsheet import and the export components.
#include "Framework/controls/importacao/ZEQImport.h"

#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/rtl/Exception.h"
#include "platform/sheet/SheetReader.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"

#include <QFileDialog>
#include <QApplication>
#include <utility>
#include <vector>

// Moves rows between spreadsheet files and an open dataset. On import, the settings are checked
// and the map from fields to columns is built before the first record is appended, so a bad setup
// throws before anything is added, while a row that fails with an Exception is noted in errors_
// and passed over. On export, the visible fields become the columns of a snapshot, and a callback
// that walks the dataset supplies its rows. Both directions throw unless DataSet is assigned and
// active.
TZEQImportXLS::TZEQImportXLS(TComponent* owner, QObject* parent) : QObject(parent), TComponent(owner) {}

bool TZEQImportXLS::Execute()
{
    errors_.clear();
    imported_ = 0;
    if (!DataSet || !DataSet->Active())
        throw Exception(QStringLiteral("Importação sem tabela de destino aberta."));
    if (FileName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Importação sem arquivo."));
    TSheetLimits limites;
    limites.MaxCells = MaxCells;
    const std::unique_ptr<ISheetReader> leitor = OpenSheetFile(FileName, TSheetFormat::Auto, {}, limites);
    int planilha = SheetIndex;
    if (!SheetName.isEmpty()) {
        // A sheet name overrides SheetIndex. Starting from -1 lets a name that matches nothing be
        // told apart from the first sheet, index 0.
        planilha = -1;
        const QStringList nomes = leitor->Sheets();
        for (int i = 0; i < nomes.size(); ++i)
            if (nomes.at(i).compare(SheetName, Qt::CaseInsensitive) == 0)
                planilha = i;
        if (planilha < 0)
            throw Exception(QStringLiteral("Planilha \"%1\" não encontrada.").arg(SheetName));
    }
    leitor->Open(planilha);

    // The captions of the first row, when it is skipped: only the cells it has.
    std::vector<std::pair<int, QString>> titulos;
    // Captions come from row 0 even when several rows are skipped. With no skipped rows there are
    // none, so an empty Map then finds no field and the import throws.
    if (SkipFirstRows > 0)
        for (const TSheetCell& c : leitor->Row(0))
            titulos.emplace_back(c.Column, c.Value.AsString().trimmed());
    // Gives the first column whose caption matches, ignoring case, or -1. An empty name is refused
    // so that it cannot match a blank caption.
    auto titulo = [&](const QString& nome) {
        for (const auto& [c, t] : titulos)
            if (!nome.isEmpty() && t.compare(nome, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    // Letters name their column, as the wizard writes them; other text is a caption.
    auto coluna = [&](const QString& texto) {
        const QString n = texto.trimmed();
        const int letra = SheetColumnIndex(n);
        // Text that is no column reference, or letters at or past MaxColumns, can only be a
        // caption.
        if (letra < 0 || letra >= limites.MaxColumns)
            return titulo(n);
        const int t = titulo(n);
        // A caption that looks like letters ("UF") naming a column past the sheet's last one:
        // taking the letters would import nothing without a word.
        if (letra >= leitor->ColumnCount() && t >= 0)
            throw Exception(QStringLiteral("A coluna \"%1\" está vazia na planilha; o título \"%1\" está na coluna %2. "
                                           "Use a letra da coluna no mapeamento.")
                                .arg(n, SheetColumnName(t)));
        // When both readings are possible, the letters win over a caption with the same text.
        return letra;
    };
    std::vector<std::pair<TField*, int>> mapa;
    // Without a Map, captions are matched to field names and those that name no field are left
    // out. With a Map, each entry must resolve or the import stops.
    if (Map.isEmpty()) {
        for (const auto& [c, t] : titulos)
            if (TField* f = DataSet->FindField(t))
                mapa.emplace_back(f, c);
    } else {
        for (const QString& item : Map) {
            const qsizetype igual = item.indexOf(u'=');
            // Rejects both a missing equals sign (-1) and an empty field name (0, as in "=B").
            if (igual <= 0)
                throw Exception(QStringLiteral("Mapeamento inválido: \"%1\".").arg(item));
            TField* f = DataSet->FieldByName(item.left(igual).trimmed());
            const int c = coluna(item.mid(igual + 1));
            if (c < 0)
                throw Exception(QStringLiteral("Coluna \"%1\" não encontrada na planilha.").arg(item.mid(igual + 1).trimmed()));
            mapa.emplace_back(f, c);
        }
    }
    if (mapa.empty())
        throw Exception(QStringLiteral("Nenhum campo a importar."));

    const int total = leitor->RowCount();
    for (int r = std::max(0, SkipFirstRows); r < total; ++r) {
        // The limit counts posted records, so blank and failed rows do not use it up. Zero or less
        // means no limit.
        if (ImportRecCount > 0 && imported_ >= ImportRecCount)
            break;
        // Only mapped columns count, so a row with data elsewhere is still taken as blank and adds
        // no record.
        bool vazia = true;
        for (const auto& [campo, c] : mapa)
            vazia = vazia && leitor->Cell(r, c).IsNullOrEmpty();
        if (vazia)
            continue;
        try {
            DataSet->Append();
            for (const auto& [campo, c] : mapa) {
                const Variant v = leitor->Cell(r, c);
                // A blank cell is not assigned, which leaves the field with whatever Append gave
                // it.
                if (!v.IsNullOrEmpty())
                    campo->SetValue(v);
            }
            DataSet->Post();
            ++imported_;
        } catch (const Exception& e) {
            // The failure may have come from Append itself, so Cancel runs only if a record is
            // still being edited. The next row then starts with no pending one.
            if (IsEditState(DataSet->State()))
                DataSet->Cancel();
            errors_ << QStringLiteral("Linha %1: %2").arg(r + 1).arg(e.Message());
        }
    }
    // False means at least one row failed; the rows already posted stay in the dataset.
    return errors_.isEmpty();
}

TZEQExport3Dialog::TZEQExport3Dialog(TComponent* owner, QObject* parent) : QObject(parent), TComponent(owner) {}

bool TZEQExport3Dialog::Execute()
{
    MsgInfo(QStringLiteral("implementar"), 396, 860);
    return false;
}

TZEQExport3XLS::TZEQExport3XLS(TComponent* owner, QObject* parent) : QObject(parent), TComponent(owner) {}

bool TZEQExport3XLS::Execute()
{
    if (!DataSet || !DataSet->Active())
        throw Exception(QStringLiteral("Exportação sem tabela aberta."));
    QString arquivo = FileName;
    // Only a name chosen in the dialog gets the .xlsx ending added; a preset FileName is used as
    // it stands. Cancelling the dialog returns false without writing.
    if (arquivo.trimmed().isEmpty()) {
        arquivo = QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Exportar"), QString(),
                                               QStringLiteral("Planilha (*.xlsx)"));
        if (arquivo.isEmpty())
            return false;
        if (!arquivo.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            arquivo += QStringLiteral(".xlsx");
    }
    TGridSnapshot foto;
    foto.Title = DataSet->Name().isEmpty() ? QStringLiteral("Dados") : DataSet->Name();
    foto.Options.DataOnly = true;
    std::vector<TField*> campos;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        if (!f->Visible())
            continue;
        // Field and column are added together, so the cells built from campos line up with
        // foto.Columns.
        campos.push_back(f);
        TSnapshotColumn c;
        c.Caption = f->DisplayLabel();
        if (IsDateTimeFieldType(f->DataType())) {
            c.Kind = gkDate;
            c.DateMode = f->DataType() == ftDate ? gdDate : f->DataType() == ftTime ? gdTime : gdDateTime;
        }
        foto.Columns.push_back(c);
    }
    TDataSet* ds = DataSet;
    // The field list is captured by value and the dataset by pointer, so the dataset has to
    // outlive the snapshot's use of this callback. The bookmark is taken before First moves the
    // record, and controls are disabled so that bound views do not follow the walk.
    foto.SetSource([ds, campos](const TSnapshotVisitor& visita) {
        const TBookmark marca = ds->GetBookmark();
        ds->DisableControls();
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                TSnapshotRow linha;
                for (TField* f : campos)
                    linha.Cells.push_back({f->DisplayText(), f->Value().ToQVariant()});
                // The visitor can stop the walk by returning false; the position is then restored
                // below as after a full pass.
                if (!visita(linha))
                    break;
            }
        } catch (...) {
            // Restores the record and the controls before passing the exception on; otherwise
            // bound views would stay frozen on the row that failed.
            ds->GotoBookmark(marca);
            ds->EnableControls();
            throw;
        }
        ds->GotoBookmark(marca);
        ds->EnableControls();
    }, ds->RecordCount());
    WriteGridXlsx(foto, arquivo);
    return true;
}
