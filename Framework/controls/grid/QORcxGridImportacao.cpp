// Taking over a classic grid's columns, with the dictionary updates that give the fields
// the captions the classic grid showed.
#include "Framework/controls/grid/QORcxGrid.h"

#include "Framework/controls/classic/TBGrid.h"
#include "Framework/data/TB.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridColumn.h"
#include "platform/ui/grid/GridDataModel.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Makes an SQL text literal by doubling the quotes inside: O'Hara becomes 'O''Hara'. Without this
// a caption with an apostrophe would break its statement.
QString Citado(QString Texto)
{
    return QLatin1Char('\'') + Texto.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A TTB gives its table name, another dataset its component name, and a grid without a dataset an
// empty text.
QString TabelaDaGrade(TTBGrid* Grade)
{
    TDataSet* ds = Grade->DataSet();
    if (auto* tb = dynamic_cast<TTB*>(ds))
        return tb->TabelaSemDB();
    return ds ? ds->Name() : QString();
}

} // namespace

QString TQORcxGrid::PastaImportacao()
{
    const QString pasta = qEnvironmentVariable("ZEQ_PASTA_IMPORTACAO_GRADE");
    return pasta.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : pasta;
}

// Binds view 0 to the classic grid's data source and creates a column for each one taken over,
// collecting one update statement per column. The statements are only written to a text file and
// opened, not executed here. Columns the view already had are not removed. A null grid or a
// missing view 0 writes nothing.
void TQORcxGrid::SetProp_ImportarGrid(TTBGrid* Grade)
{
    TGridView* view = Views(0);
    if (!Grade || !view)
        return;
    QStringList linhas{QStringLiteral("--rodar update no alias do QOR 5 para mudar display conforme grid importado")};
    // Captures linhas by reference, so it writes the statements collected up to the moment of the
    // call.
    const auto gravaLista = [&] {
        const QString arquivo =
            QDir(PastaImportacao()).filePath(QStringLiteral("update") + Grade->objectName() + QStringLiteral(".txt"));
        // Written aside and renamed over the old list, which stays if the writing fails.
        QSaveFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            throw Exception(QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
        f.write(linhas.join(QLatin1Char('\n')).toUtf8() + '\n');
        if (!f.commit())
            throw Exception(QStringLiteral("Não foi possível gravar %1: %2").arg(arquivo, f.errorString()));
        AbreArquivoExportado(arquivo);
    };
    try {
        view->SetDataSource(Grade->DataSource());
        const QString tabela = TabelaDaGrade(Grade);
        // The smaller count bounds the loop: with 5 selected fields and 3 columns, 3 are taken
        // over.
        const int colunas = std::min<int>(static_cast<int>(Grade->Selected().size()), Grade->ColumnCount());
        for (int i = 0; i < colunas; ++i) {
            const TGridColumn* classica = Grade->Columns(i);
            QString titulo = classica->Caption();
            // Each "~" is dropped from the caption before it goes into the statement, so
            // "Valor~Total" becomes "ValorTotal".
            titulo.remove(QLatin1Char('~'));
            linhas << QStringLiteral("Update satrib set DISCRIMINACAO = ") + Citado(titulo) + QStringLiteral(" where arquivo = ") +
                          Citado(tabela) + QStringLiteral("and nome = ") + Citado(classica->FieldName()) + QLatin1Char(';');
            TGridColumn* col = view->CreateColumn();
            col->SetFieldName(classica->FieldName());
            col->SetName(Name() + classica->FieldName());
            col->SetWidth(classica->Width());
        }
    } catch (...) {
        // The statements gathered before the failure are still saved, then the error goes on to
        // the caller.
        gravaLista();
        throw;
    }
    gravaLista();
}
