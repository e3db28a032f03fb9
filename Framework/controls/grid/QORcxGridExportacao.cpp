// TQORcxGrid: export to files and printing.
#include "Framework/controls/grid/QORcxGrid.h"

#include "Framework/functions/AbreNoSistema.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridPageRenderer.h"
#include "platform/ui/export/GridSnapshot.h"
#include "platform/ui/export/GridWriters.h"
#include "platform/ui/export/XlsWriter.h"


#include <QFileDialog>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>


namespace {

// The save dialog's entries, in the order of their 1-based filter index.
struct TEntradaExportacao
{
    const char* Texto;
    const char* Mascara;
};
// The position is the format number: it is the dialog's filter index, the case in
// GravaArquivoExportacao and the number kept in the settings. Moving an entry changes the meaning
// of numbers already stored. Entries 7 to 10 are the data-only forms and repeat the masks of 4, 5,
// 2 and 1.
constexpr TEntradaExportacao kEntradas[] = {
    {"Formato XML (*.xml)", "*.xml"},
    {"Documento de Texto (*.txt)", "*.txt"},
    {"Planilha do Excel 97-2003 (*.xls)", "*.xls"},
    {"Planilha do Excel (*.xlsx)", "*.xlsx"},
    {"Página da web (*.html)", "*.html"},
    {"PDF", "*.pdf"},
    {"Dados sem formação para Excel(*.xlsx)", "*.xlsx"},
    {"Dados sem formação para Página da web (*.html)", "*.html"},
    {"Dados sem formação para Documento de Texto (*.txt)", "*.txt"},
    {"Dados sem formação Formato XML (*.xml)", "*.xml"},
};
constexpr int kFormatos = static_cast<int>(std::size(kEntradas));
// Counts from 1, so 4 is the formatted .xlsx entry, at index 3 of the array.
constexpr int kFormatoPadrao = 4;
constexpr int kFormatoPdf = 6;
// Formats found from a file name's extension: the first six entries.
constexpr int kFormatosPorExtensao = 6;

const QString kSecaoExportacao = QStringLiteral("GRDOPCEXPORT");
// The PDF options last confirmed, per grid like the format.
const QString kSecaoOpcoesPdf = QStringLiteral("GRDOPCPDF");

// Joins text and mask pairs as "text|mask|text|mask", 20 parts for the ten entries.
// ExecutaDialogoExportacao splits the string at the same character, so no text or mask may contain
// "|".
QString FiltroExportacao()
{
    QStringList partes;
    for (const TEntradaExportacao& e : kEntradas)
        partes << QString::fromUtf8(e.Texto) << QString::fromUtf8(e.Mascara);
    return partes.join(u'|');
}

// "*" and the extension, compared without letter case; 0 (the HTML fallback) when none matches.
int FormatoDaExtensao(const QString& arquivo)
{
    // Only the part after the last dot counts: "vendas.2.XLSX" gives "XLSX", which matches the
    // fourth entry and returns 4.
    const QString suffix = QFileInfo(arquivo).suffix();
    const QString mascara = QStringLiteral("*.") + suffix;
    if (suffix.isEmpty())
        return 0;
    // Stopping after six entries keeps the data-only forms out: "*.xlsx" also stands at entry 7,
    // but an extension cannot tell the two apart and means the formatted one.
    for (int i = 0; i < kFormatosPorExtensao; ++i)
        if (mascara.compare(QString::fromUtf8(kEntradas[i].Mascara), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Ends the export mode and the update whatever happens in between.
class TModoExportacao
{
public:
    // Stops painting before the update begins, and the destructor undoes both in reverse, so
    // painting resumes only after the update has ended.
    explicit TModoExportacao(TQORcxGrid& grade) : grade_(grade)
    {
        grade_.setUpdatesEnabled(false);
        grade_.BeginUpdate();
    }
    ~TModoExportacao()
    {
        grade_.EndUpdate();
        grade_.setUpdatesEnabled(true);
    }
    // A copy would end the update a second time.
    TModoExportacao(const TModoExportacao&) = delete;
    TModoExportacao& operator=(const TModoExportacao&) = delete;

private:
    TQORcxGrid& grade_;
};

// View 0's expanded record is collapsed when the scope ends (and when it begins, if asked):
// the walk over the records moves the master, which the details on screen cannot follow.
class TRecolheDetalhes
{
public:
    TRecolheDetalhes(TQORcxGrid& grade, bool jaNoInicio) : view_(grade.Views(0))
    {
        if (jaNoInicio)
            Recolhe();
    }
    ~TRecolheDetalhes() { Recolhe(); }
    TRecolheDetalhes(const TRecolheDetalhes&) = delete;
    TRecolheDetalhes& operator=(const TRecolheDetalhes&) = delete;

private:
    void Recolhe()
    {
        if (view_)
            view_->CollapseDetails();
    }
    // Becomes null if the view is destroyed during the export, and the final collapse is then
    // skipped.
    QPointer<TGridView> view_;
};

} // namespace

QString TQORcxGrid::AutorPDF()
{
    // An environment variable that is unset or empty gives the built-in name.
    const QString autor = qEnvironmentVariable("ZEQ_AUTOR_PDF");
    return autor.isEmpty() ? QStringLiteral("ZEQWardexSvc") : autor;
}

TGridSnapshot TQORcxGrid::SnapshotExportacao(bool Expandir, bool SomenteDados) const
{
    // Detail levels: the levels whose parent is view 0's.
    std::vector<TGridView*> detalhes;
    // A level nested below another detail is left out of the list, and so is a level that has no
    // view.
    for (const TNivel& n : niveis_)
        if (n.Pai == 0)
            if (TGridView* v = Views(n.Visao))
                detalhes.push_back(v);
    TGridSnapshot s = GridSnapshotOf(Views(0), {Expandir, SomenteDados}, detalhes);
    s.Title = prop_NomeArquivoExportacao;
    s.ReportTitle = prop_TituloImpressao;
    s.Author = AutorPDF();
    return s;
}

// Format and PDF options share this key but lie in different sections, so they do not overwrite
// each other.
QString TQORcxGrid::SecaoFormatoExportacao()
{
    // The key is view 0's layout section name.
    return NomeSessaoLayout(Views(0));
}

// Formato is a 1-based entry of kEntradas. Cases 7 to 10 reuse the writers of 4, 5, 2 and 1 with a
// data-only snapshot. Errors are not caught here: ExportGridData relies on them to tell failure
// from success.
void TQORcxGrid::GravaArquivoExportacao(int Formato, const QString& Arquivo)
{
    const bool expandir = xExpandirNiveisAoExportar_;
    switch (Formato) {
    case 1: WriteGridXml(SnapshotExportacao(expandir, false), Arquivo); break;
    case 2: WriteGridText(SnapshotExportacao(expandir, false), Arquivo); break;
    case 3: WriteGridXls(SnapshotExportacao(expandir, false), Arquivo); break;
    case 4: WriteGridXlsx(SnapshotExportacao(expandir, false), Arquivo); break;
    case 5: WriteGridHtml(SnapshotExportacao(expandir, false), Arquivo); break;
    // Goes through its own method because the PDF asks for options first; cancelling there arrives
    // as EAbort.
    case kFormatoPdf: ExportGridToPDF(Arquivo, expandir); break;
    case 7: WriteGridXlsx(SnapshotExportacao(expandir, true), Arquivo); break;
    case 8: WriteGridHtml(SnapshotExportacao(expandir, true), Arquivo); break;
    case 9: WriteGridText(SnapshotExportacao(expandir, true), Arquivo); break;
    case 10: WriteGridXml(SnapshotExportacao(expandir, true), Arquivo); break;
    // Takes the 0 that FormatoDaExtensao returns for an unknown extension, and expands the detail
    // levels whatever the flag says.
    default: WriteGridHtml(SnapshotExportacao(true, false), Arquivo); break;
    }
}

// Chooses file and format, by dialog or from the preset name, confirms, writes, then remembers the
// format and opens the file. Cancelling the dialog or declining to overwrite returns before
// OnAntesExportar, so neither event is raised; after it, each return reports the outcome to
// OnDepoisExportar.
void TQORcxGrid::ExportGridData()
{
    // Declared before recolhe and so destroyed after it: the details collapse while painting is
    // still off.
    TModoExportacao modo(*this);
    const TRecolheDetalhes recolhe(*this, false);
    const QString sugerido = prop_NomeArquivoExportacao.trimmed();
    bool numero = false;
    int lembrado = LeValorTINI(kSecaoExportacao, SecaoFormatoExportacao(), QString::number(kFormatoPadrao), XConexao)
                       .trimmed().toInt(&numero);
    // Text that is not a number, 0 or 11 all fall back to 4, so a damaged setting still opens the
    // dialog on a valid entry.
    if (!numero || lembrado < 1 || lembrado > kFormatos)
        lembrado = kFormatoPadrao;
    QString arquivo;
    int formato = 0;
    // Without the dialog the extension picks the writer, and the format the user last
    // chose in the dialog stays the one offered next.
    int indiceGravado = lembrado;
    // Both are needed: with the dialog switched off but a blank file name there is nothing to
    // write to, so the dialog opens after all.
    if (naoAbreSaveDialog_ && !sugerido.isEmpty()) {
        arquivo = sugerido;
        formato = FormatoDaExtensao(arquivo);
    } else {
        TDialogoExportacao d;
        d.Filtro = FiltroExportacao();
        d.IndiceFiltro = lembrado;
        d.ExtensaoPadrao = QStringLiteral("*.xlsx");
        d.NomeArquivo = sugerido.isEmpty() ? QStringLiteral("GradeDeDados") : sugerido;
        d.PastaInicial = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!ExecutaDialogoExportacao(d))
            return;
        arquivo = d.NomeArquivo;
        formato = d.IndiceFiltro;
        indiceGravado = formato;
    }
    // Asked here for both ways of getting a name, since the dialog's own overwrite question is
    // switched off and the preset name never passes through a dialog.
    if (QFileInfo::exists(arquivo)
        && !MsgConfirmacao(QStringLiteral("O arquivo \"%1\" já existe, deseja sobreeescrever?").arg(arquivo), 396, 860))
        return;
    // A grid without levels is not asked, and the flag keeps the value it had.
    if (PossuiNiveis())
        xExpandirNiveisAoExportar_ = MsgConfirmacao(QStringLiteral("Deseja exportar detalhamento?"), 396, 860);
    if (OnAntesExportar)
        OnAntesExportar(this, arquivo);
    QString erro;
    try {
        GravaArquivoExportacao(formato, arquivo);
    } catch (const EAbort&) {
        // The PDF options were cancelled: nothing written, nothing to tell.
        if (OnDepoisExportar)
            OnDepoisExportar(this, arquivo, false);
        return;
    } catch (const Exception& e) {
        if (IsSilentAbort(e)) {
            if (OnDepoisExportar)
                OnDepoisExportar(this, arquivo, false);
            return;
        }
        erro = e.Message();
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!erro.isNull()) {
        MsgErro(erro, QStringLiteral("Erro!"), 385, 860);
        if (OnDepoisExportar)
            OnDepoisExportar(this, arquivo, false);
        return;
    }
    if (OnDepoisExportar)
        OnDepoisExportar(this, arquivo, true);
    // Reached only after a successful write, so a failed export does not change the format
    // offered. If 6 was remembered and the preset name "lista.xml" was written as format 1, 6 is
    // stored again.
    GravaValorTINI(kSecaoExportacao, SecaoFormatoExportacao(), QString::number(indiceGravado), XConexao);
    AbreArquivoExportado(arquivo);
}

// Throws EAbort when the options are cancelled, which lets a caller distinguish "nothing written"
// from a normal return. The master's details are collapsed before the walk over the records and
// again on every way out.
void TQORcxGrid::ExportGridToPDF(const QString& pFileName, bool pExpandir)
{
    const TRecolheDetalhes recolhe(*this, true);
    TPdfOptions opcoes = TPdfOptions::FromText(LeValorTINI(kSecaoOpcoesPdf, SecaoFormatoExportacao(), QString(), XConexao));
    // The title comes from the grid on each run and replaces the one in the stored options.
    opcoes.Title = prop_NomeArquivoExportacao;
    TPdfOptionsDialog dialogo(opcoes, this);
    if (!ExecutaOpcoesPdf(dialogo))
        throw EAbort(QStringLiteral("Exportação cancelada."));
    opcoes = dialogo.Options();
    WriteGridPdf(SnapshotExportacao(pExpandir, false), pFileName, opcoes);
    // Stored after the file is written, so options whose export failed are not kept.
    GravaValorTINI(kSecaoOpcoesPdf, SecaoFormatoExportacao(), opcoes.ToText(), XConexao);
}

bool TQORcxGrid::ExecutaOpcoesPdf(TPdfOptionsDialog& Dialogo)
{
    return Dialogo.exec() == QDialog::Accepted;
}

// Collapses the details, asks about levels, then shows the preview of a snapshot. The lambda is
// the closing step for both outcomes: it raises OnDepoisImprimir and collapses again, before an
// exception travels on.
void TQORcxGrid::ImprimirGrid()
{
    auto depois = [this] {
        if (OnDepoisImprimir)
            OnDepoisImprimir(this);
        if (TGridView* v = Views(0))
            v->CollapseDetails();
    };
    if (TGridView* v = Views(0))
        v->CollapseDetails();
    try {
        if (PossuiNiveis())
            xExpandirNiveisAoExportar_ = MsgConfirmacao(QStringLiteral("Deseja imprimir detalhamento?"), 396, 860);
        if (OnAntesImprimir)
            OnAntesImprimir(this);
        ExecutaVisualizacaoImpressao(SnapshotExportacao(xExpandirNiveisAoExportar_, false));
    } catch (...) {
        depois();
        throw;
    }
    depois();
}

bool TQORcxGrid::ExecutaDialogoExportacao(TDialogoExportacao& Dialogo)
{
    // The dialog shows "text (mask)" entries; an entry without its mask in the text gets it.
    const QStringList partes = Dialogo.Filtro.split(u'|');
    QStringList filtros, mascaras;
    // Walks in pairs; a last text without a mask is ignored. "PDF" with "*.pdf" becomes "PDF
    // (*.pdf)", while a text that already has a parenthesis stays as it is.
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        filtros << (partes[i].contains(u'(') ? partes[i] : partes[i] + QStringLiteral(" (") + partes[i + 1] + u')');
        mascaras << partes[i + 1];
    }
    QFileDialog d(this);
    d.setWindowTitle(QStringLiteral("Exportar"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite); // the grid asks itself
    d.setNameFilters(filtros);
    d.setDirectory(Dialogo.PastaInicial);
    d.selectFile(Dialogo.NomeArquivo);
    // A name typed without an extension gets the chosen entry's.
    auto sufixo = [&](const QString& filtro) {
        // The mask "*.xlsx" gives the suffix "xlsx". A filter not in the list takes
        // ExtensaoPadrao, which therefore has the same "*.ext" form.
        const qsizetype i = filtros.indexOf(filtro);
        d.setDefaultSuffix((i >= 0 ? mascaras[i] : Dialogo.ExtensaoPadrao).section(u'.', 1));
    };
    connect(&d, &QFileDialog::filterSelected, &d, sufixo);
    if (Dialogo.IndiceFiltro >= 1 && Dialogo.IndiceFiltro <= filtros.size())
        d.selectNameFilter(filtros[Dialogo.IndiceFiltro - 1]);
    // The signal reports the user's changes; the entry selected in advance needs this first call.
    sufixo(d.selectedNameFilter());
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return false;
    // Dialogo is changed only on acceptance, so after a cancel the caller still has its own
    // values.
    Dialogo.NomeArquivo = d.selectedFiles().constFirst();
    // Back to counting from 1. A filter that is not found gives -1 + 1 = 0, which
    // GravaArquivoExportacao treats as HTML.
    Dialogo.IndiceFiltro = static_cast<int>(filtros.indexOf(d.selectedNameFilter())) + 1;
    return true;
}

void TQORcxGrid::AbreArquivoExportado(const QString& NomeArquivo)
{
    AbreArquivoNoSistema(NomeArquivo);
}

void TQORcxGrid::ExecutaVisualizacaoImpressao(const TGridSnapshot& Snapshot)
{
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(prop_TituloImpressao.isEmpty() ? prop_NomeArquivoExportacao : prop_TituloImpressao);
    QPrintPreviewDialog previa(&impressora, this);
    previa.setWindowTitle(QString::fromUtf8("Visualizar impressão"));
    QString erro;
    // The preview may ask for the pages more than once, for example after a change of paper. Each
    // time they are drawn from the same snapshot, taken before the preview opened. The captured
    // references hold because exec() below does not return until it closes.
    connect(&previa, &QPrintPreviewDialog::paintRequested, &previa, [&](QPrinter* p) {
        try {
            PrintGrid(Snapshot, *p);
        } catch (const Exception& e) {
            erro = e.Message(); // raised after the preview closes, not through Qt's signal
        }
    });
    previa.exec();
    // Only the message survives into this new exception. ImprimirGrid does its closing step and
    // passes it on.
    if (!erro.isNull())
        throw Exception(erro);
}
