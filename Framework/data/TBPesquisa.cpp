// TTB: the search entries (search component, general and advanced search screens, the
// search dialog) and a few small operations.
#include "Framework/data/TB.h"

#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/data/Registro.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/sql/SqlDialect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

// Judges by the name alone, ignoring case, not by the field's type: dt_venda and data count as
// dates, data_venda does not and is read as plain text.
bool CampoDeData(const QString& Campo)
{
    const QString n = Campo.toUpper();
    return n == QLatin1String("DATA") || n.startsWith(QLatin1String("DT"));
}

// field = 'value' for each field, joined by " and ".
QString CondicaoDosValores(const QStringList& Campos, const QStringList& Valores)
{
    QStringList partes;
    // Valores is matched by position and may be shorter than Campos: value(i) gives an empty
    // string past its end, so that field is compared with ''. CODIGO and COD_EMPRESA with 12 and 1
    // give CODIGO = '12' and COD_EMPRESA = '1'.
    for (int i = 0; i < Campos.size(); ++i)
        partes.append(Campos[i] + QStringLiteral(" = ") + TSqlDialect::QuotedString(Valores.value(i)));
    return partes.join(QStringLiteral(" and "));
}

} // namespace

// Takes one of two routes. A pesquisa_ that implements IPesquisaDaTabela returns a key for
// Posiciona; otherwise the general screen runs and its answer becomes a filter on the index
// fields, applied by reopening the table. Returns false on cancel, yet the screen route still
// refilters then, back to the record that was current.
bool TTB::Pesquisa(const QString& NomePesquisa, int cod_empresa)
{
    if (auto* componente = dynamic_cast<IPesquisaDaTabela*>(pesquisa_)) {
        componente->SetProp_NomePesquisa(NomePesquisa);
        const QString chave = componente->Executa().trimmed();
        if (chave.isEmpty())
            return false;
        // The flag is off only while Posiciona runs; volta puts the old value back on leaving the
        // block, also when Posiciona throws.
        const bool vazia = prop_TabelaVaziaPrimeiraExecucao;
        prop_TabelaVaziaPrimeiraExecucao = false;
        TRestore volta([&] { prop_TabelaVaziaPrimeiraExecucao = vazia; });
        Posiciona(chave);
        return true;
    }
    std::unique_ptr<ITelaPesquisaGeral> tela = TelasPesquisa().Geral ? TelasPesquisa().Geral() : nullptr;
    if (!tela)
        throw Exception(QStringLiteral("Tela de pesquisa não disponível"));

    Refresh();
    // Kept as a copy because the same order is set again once a record is chosen.
    const QString ordem = indexFieldNames_;
    SeparaIndices(ordem);
    // Key values of the current record, used to return to it on cancel. With the table closed
    // lembrados stays empty and the cancel branch falls back to defaults.
    QStringList campos, lembrados;
    for (int i = 0; i < TotalIndices; ++i) {
        campos.append(Indices[i].trimmed());
        if (Active())
            lembrados.append(FieldByName(campos.back())->AsString());
    }

    TPedidoPesquisaGeral p;
    if (XConexao) {
        p.ConexaoPesquisa = Connection();
    } else {
        p.ConexaoPesquisa = prop_ConnectionLocal ? prop_ConnectionLocal : Connection();
    }
    p.ConexaoXTB = Connection();
    p.UserCaption1 = UserCaption1;
    p.UserCaption2 = UserCaption2;
    if (UserButtom1)
        p.UserButtom1 = [this](TComponent* Sender) {
            // Tested again at the click, since the handler can be cleared while the screen is
            // open.
            if (UserButtom1)
                UserButtom1(Sender, nullptr);
        };
    if (UserButtom2)
        p.UserButtom2 = [this](TComponent* Sender) {
            if (UserButtom2)
                UserButtom2(Sender, nullptr);
        };
    // A master's company wins over the cod_empresa argument. When the master is the company table
    // itself, the number is in its codigo field. With no master and a zero argument, XCodEmpresa
    // keeps its default.
    if (TDataSet* m = MasterSource() ? MasterSource()->DataSet() : nullptr) {
        const TTB* mtb = dynamic_cast<const TTB*>(m);
        const bool empresa = mtb && (mtb->TableName() == QLatin1String("TEMPRESA") ||
                                     mtb->TableName() == QLatin1String("TEMPRESA.DB"));
        p.XCodEmpresa = m->FieldByName(empresa ? QStringLiteral("codigo") : QStringLiteral("cod_empresa"))->AsInteger();
    } else if (cod_empresa != 0) {
        p.XCodEmpresa = cod_empresa;
    }
    p.Xtabela = TabelaSemDB();
    p.XNomePesquisa = NomePesquisa.toUpper();
    p.Xfiltro2 = prop_Filtro2;
    p.TTBPesquisa = prop_TTBPesquisa;
    p.xFiltrado = prop_TrazerPesquisaFiltrada;

    // Read before the screen runs, so the test below sees the state the table had on entry.
    const bool filtradaAntes = filtered_;
    const bool ok = tela->Executa(p);
    XverificaPesquisa = true;
    QString condicao;
    if (ok) {
        if (!filtradaAntes)
            prop_Filtro2 = QStringLiteral(" ");
        if (!prop_TTBPesquisa) {
            TDataSet* resultado = tela->XTB();
            QStringList valores;
            for (const QString& c : campos) {
                // Without a result dataset each value is empty, which gives a condition of field =
                // ''.
                const TField* f = resultado ? resultado->FieldByName(c) : nullptr;
                valores.append(!f ? QString() : CampoDeData(c) ? DataAmericana(f->AsDateTime()) : f->AsString());
            }
            SetIndexFieldNames(ordem);
            condicao = CondicaoDosValores(campos, valores);
        }
    } else {
        // Cancelling only has to bring back the one remembered record.
        SetPacketRecords(1);
        if (!prop_TTBPesquisa) {
            prop_Filtro2.clear();
            QStringList valores;
            for (int i = 0; i < campos.size(); ++i) {
                const QString v = lembrados.value(i);
                // No remembered value: dates get 1 January 1989 and the rest 0, so a closed table
                // indexed by CODIGO filters on CODIGO = '0'.
                if (!v.isEmpty())
                    valores.append(v);
                else
                    valores.append(CampoDeData(campos[i]) ? DataAmericana(EncodeDate(1989, 1, 1)) : QStringLiteral("0"));
            }
            condicao = CondicaoDosValores(campos, valores);
        }
    }
    // In this mode no condition was built, so filter_ and the open data are left as they are.
    if (prop_TTBPesquisa)
        return ok;
    // Happens only when the table has no index fields to build a condition from.
    if (condicao.isEmpty()) {
        TabelaVazia();
        return ok;
    }
    // These are plain member assignments; the new filter takes effect through the Close and Open
    // that follow.
    filter_ = condicao;
    filtered_ = true;
    Close();
    Open();
    return ok;
}

// Shows the dialog in the order of indice, then returns to the previous order and seeks the chosen
// record by its two key fields; on cancel it goes back to the bookmark.
bool TTB::Pesquisa3(const QString& campo, const QString& chave1, const QString& chave2, const QString& indice)
{
    std::unique_ptr<IDialogoPesquisaTabela> dialogo =
        TelasPesquisa().Dialogo ? TelasPesquisa().Dialogo() : nullptr;
    if (!dialogo)
        throw Exception(QStringLiteral("Tela de pesquisa não disponível"));
    const QString ordem = indexFieldNames_;
    SetIndexFieldNames(indice);
    GetBookmark();
    const bool ok = dialogo->Executa(this, QStringLiteral("Pesquisa por ") + campo);
    if (ok) {
        // The chosen record's key, read before the key buffer is set.
        const QString v1 = FieldByName(chave1)->AsString();
        const QString v2 = FieldByName(chave2)->AsString();
        SetIndexFieldNames(ordem);
        // From here the assignments fill the search key instead of editing the record, so both
        // values must already be in v1 and v2.
        SetKey();
        FieldByName(chave1)->SetAsString(v1);
        FieldByName(chave2)->SetAsString(v2);
        GotoKey();
    } else {
        GotoBookMark({});
    }
    SetIndexFieldNames(ordem);
    Close();
    return ok;
}

// True only when the flag is 1 both on the table's sarquivo row and on its module. A table without
// a module never qualifies, since the where clause tests sadmmod after the outer join.
bool TTB::PossuiPesquisaAvancada(const QString& pNomeTabela)
{
    if (!Connection())
        return false;
    // A blank name means this table.
    const QString nome = pNomeTabela.trimmed().isEmpty() ? TabelaSemDB() : pNomeTabela;
    if (nome.trimmed().isEmpty())
        return false;
    const TSqlResult r = Consulta(
        Connection(),
        QStringLiteral("select count(sarquivo.nome_arquivo) as Habilita from sarquivo left outer join sadmmod on "
                       "sadmmod.codigo = sarquivo.cod_modulo where sadmmod.pesquisa_avancada = 1 and "
                       "sarquivo.pesquisa_avancada = 1 and sarquivo.nome_arquivo = ") +
            TSqlDialect::QuotedString(nome));
    return !r.Rows.empty() && !r.Rows.front().empty() && r.Rows.front().front().AsInteger() > 0;
}

bool TTB::PesquisaAvancada(const QString& pNomeVisao)
{
    if (!PossuiPesquisaAvancada())
        return false;
    std::unique_ptr<ITelaPesquisaAvancada> tela = TelasPesquisa().Avancada ? TelasPesquisa().Avancada() : nullptr;
    if (!tela)
        throw Exception(QStringLiteral("Tela de pesquisa avançada não disponível"));
    const bool ok = tela->Executa(this, pNomeVisao);
    // Taken on cancel too: the view may have been changed before the screen was closed.
    FRecarregaVisao = tela->MudouVisao();
    return ok;
}

void TTB::ApagaArquivos(const QString& Masc)
{
    // Only names inside the table's folder: a mask with a path would reach elsewhere.
    if (XPathAlias.isEmpty() || Masc.contains(u'/') || Masc.contains(u'\\') || Masc.contains(QLatin1String("..")))
        return;
    // Folders are not listed, and a file that cannot be removed stays without any error. The empty
    // path was refused above because QDir would read it as the working directory.
    const QDir pasta(XPathAlias);
    for (const QString& n : pasta.entryList({Masc}, QDir::Files))
        QFile::remove(pasta.filePath(n));
}

bool TTB::Procura(const QString& campo)
{
    (void)campo;
    MsgInfo(QStringLiteral("Ver rotina procura"));
    return false;
}

double TTB::SomaCampo(const QString& Campo)
{
    (void)Campo;
    return 0;
}

void TTB::AchaPathAlias()
{
    QString programa = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUpper();
    // Drops a three-letter extension: VENDAS.EXE looks up VENDAS, while a name without one is used
    // whole.
    if (programa.size() > 4 && programa.at(programa.size() - 4) == u'.')
        programa.chop(4);
    TRegistro registro;
    QString caminho = registro.Ler(QStringLiteral("ZEQ"), programa, QStringLiteral("RELATORIO"));
    // The value is stored with its closing separator; a value without one keeps its last letter.
    if (caminho.endsWith(u'/') || caminho.endsWith(u'\\'))
        caminho.chop(1);
    XPathAlias = caminho;
}

// Reads the folder again on each call, so XPathAlias is also updated for ApagaArquivos.
bool TTB::verificatmp()
{
    AchaPathAlias();
    return !XPathAlias.isEmpty() && QFileInfo::exists(QDir(XPathAlias).filePath(QStringLiteral("atual.tmp")));
}

// Looks only at this program's own top-level windows, hidden ones included. An empty Classe or
// Janela matches anything; otherwise the comparison is exact and both must match the same window.
bool TTB::VerificaSeIDEAberto(const QString& Classe, const QString& Janela) const
{
    // Without a widget application there are no windows to list.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow())
            continue;
        if (!Classe.isEmpty() && QLatin1String(w->metaObject()->className()) != Classe)
            continue;
        if (!Janela.isEmpty() && w->windowTitle() != Janela)
            continue;
        return true;
    }
    return false;
}

QString TTB::PegaSysDir()
{
    MsgInfo(QStringLiteral("implementar PegaSysDir"));
    return QString();
}
