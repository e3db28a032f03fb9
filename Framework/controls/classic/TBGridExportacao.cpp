// The classic grid's export: SYLK, HTML, text or XML of the records, opened afterwards.
#include "Framework/controls/classic/TBGrid.h"

#include "Framework/functions/AbreNoSistema.h"
#include "Framework/functions/FuncoesMensagens.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/export/SylkWriter.h"

#include <QApplication>

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>

namespace {

// The platform's error box: a beep, the text, one OK button.
void Erro(const QString& texto)
{
    QApplication::beep();
    TMessageRequest r;
    r.kind = TMessageKind::Error;
    r.title = QStringLiteral("Erro");
    r.text = texto;
    r.document = texto;
    r.documentIsHtml = false;
    r.buttons[0] = TMessageButton{true, QStringLiteral("OK")};
    DialogService().ShowMessage(r);
}

// Ties a file extension to the function that writes that format.
struct TFormato
{
    const char* Extensao;
    void (*Grava)(const TGridSnapshot&, const QString&);
};

// In the order of the filter.
const TFormato kFormatos[] = {
    {".slk", WriteGridSylk}, {".htm", WriteGridHtml}, {".txt", WriteGridText}, {".xml", WriteGridXml}};

} // namespace

QString TTBGrid::FiltroExportacao()
{
    // The order of these four pairs must match kFormatos, because the position chosen in the
    // dialog is what selects the writer.
    return QStringLiteral("Planilha Eletrônica SYLK (*.slk) | *.slk|Documento da Web (*.htm) | *.htm|"
                          "Documento de Texto (*.txt) | *.txt|Ficheiro de Dados (*.xml) | *.xml");
}

void TTBGrid::ExportGridData()
{
    TDataSet* tabela = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!tabela) {
        Erro(QStringLiteral("TTBGrid Error : Grid sem DataSource!"));
        return;
    }
    if (!tabela->Active()) {
        Erro(QStringLiteral("TTBGrid Error : Inactive Table!"));
        return;
    }
    QString arquivo;
    // Counts from 1: it goes in as the filter to preselect and comes back as the one the user
    // chose.
    int indice = 1;
    if (!EscolheArquivoExportacao(FiltroExportacao(), arquivo, indice) || arquivo.isEmpty())
        return;
    // Choice 2 gives entry 1, the HTML writer. A 0, which the dialog step yields when the filter
    // is not found in its list, is raised to 1 and means SYLK.
    const TFormato& formato = kFormatos[std::clamp(indice, 1, 4) - 1];
    const QString extensao = QString::fromLatin1(formato.Extensao);
    // The chosen filter decides the format, not the typed name: "dados" under the third filter
    // becomes "dados.txt", and "dados.htm" under the first becomes "dados.htm.slk". Capitals are
    // accepted, so "DADOS.TXT" stays as it is.
    if (!arquivo.endsWith(extensao, Qt::CaseInsensitive)) {
        arquivo += extensao;
        // The dialog only asked about the name as typed.
        if (QFileInfo::exists(arquivo) &&
            !MsgConfirmacao(QStringLiteral("O arquivo \"%1\" já existe, deseja sobreeescrever?").arg(arquivo), 396, 860))
            return;
    }
    try {
        // Reading the grid is inside the try as well, so a failure while collecting the records is
        // reported just like one while writing.
        TGridSnapshot snapshot = GridSnapshotOf(this, TSnapshotOptions{});
        snapshot.Title = QStringLiteral("Data/Hora : ") + DateToStr(Date()) + u' ' + TimeToStr(Time());
        formato.Grava(snapshot, arquivo);
    } catch (const Exception& e) {
        // A silent abort ends the export without a message, but still skips opening the file.
        if (!IsSilentAbort(e))
            Erro(QStringLiteral("Erro ao Exportar Dados\r\r") + e.Message());
        return;
    } catch (const std::exception& e) {
        Erro(QStringLiteral("Erro ao Exportar Dados\r\r") + QString::fromUtf8(e.what()));
        return;
    }
    // Reached only when the writer returned without throwing.
    AbreArquivoExportado(arquivo);
}

bool TTBGrid::EscolheArquivoExportacao(const QString& Filtro, QString& Arquivo, int& IndiceFiltro)
{
    // "description | mask" pairs; the descriptions already name their masks.
    QStringList filtros;
    // The export filter splits into eight parts, and i = 0, 2, 4, 6 picks the descriptions. A last
    // part without a partner is ignored.
    const QStringList partes = Filtro.split(u'|');
    for (int i = 0; i + 1 < partes.size(); i += 2)
        filtros << partes[i].trimmed();
    QFileDialog dialogo(this);
    dialogo.setWindowTitle(QStringLiteral("Exportar"));
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setNameFilters(filtros);
    // An index outside the list leaves the dialog's own initial filter in place.
    if (IndiceFiltro >= 1 && IndiceFiltro <= filtros.size())
        dialogo.selectNameFilter(filtros[IndiceFiltro - 1]);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return false;
    Arquivo = dialogo.selectedFiles().constFirst();
    // indexOf gives -1 for an unknown filter, so the result is then 0; callers must be ready for
    // that value.
    IndiceFiltro = static_cast<int>(filtros.indexOf(dialogo.selectedNameFilter())) + 1;
    return true;
}

void TTBGrid::AbreArquivoExportado(const QString& Arquivo)
{
    AbreArquivoNoSistema(Arquivo);
}

bool TTBGrid::TrataTeclaExportacao(QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !exporta_)
        return false;
    auto* k = static_cast<QKeyEvent*>(event);
    // The modifiers are compared for equality, so Ctrl+Shift+E with Alt held as well is not taken.
    if (k->key() != Qt::Key_E || k->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    ExportGridData();
    // The key counts as handled even when the export was cancelled or failed.
    return true;
}
