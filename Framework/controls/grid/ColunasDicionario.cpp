/*
 * Translates a field's dictionary record into the settings of a grid column and takes apart the
 * delimited texts in which tables, fields and field pairs are written. AjusteDaColuna works from
 * the record and a description of the column as it stands, and returns the changes for the caller
 * to apply. The parsers differ in separators, trimming and treatment of empty pieces, so one
 * cannot stand in for another. ParesCampos yields pairs in the form FiltroPesquisaColuna takes.
 * Nothing here keeps state between calls.
 */
#include "Framework/controls/grid/ColunasDicionario.h"

#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/FieldTypes.h"
#include "platform/sql/SqlDialect.h"

TMascarasDecimais TMascarasDecimais::DaEmpresa()
{
    // The masks are assigned by position, so this order must follow the order of the members of
    // TMascarasDecimais.
    return {TPrecisaoDecimal::MascaraValor, TPrecisaoDecimal::MascaraPercentual,
            TPrecisaoDecimal::MascaraQuantidade, TPrecisaoDecimal::MascaraFatorConversao,
            TPrecisaoDecimal::MascaraDecimal4};
}

void StrToImageFitMode(const QString& Nome, TEditorColuna::TModoImagem& Modo)
{
    // The position in this array is the enumeration's value, so both must keep the same order:
    // "ifmFit" gives 3. A name not listed leaves Modo as the caller set it.
    static const char* const nomes[] = {"ifmNormal", "ifmStretch", "ifmProportionalStretch", "ifmFit", "ifmFill"};
    for (int i = 0; i < 5; ++i)
        if (Nome == QLatin1String(nomes[i]))
            Modo = static_cast<TEditorColuna::TModoImagem>(i);
}

namespace {

bool CampoDecimal(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftExtended || t == ftSingle;
}

// The display format of a decimal field by its dictionary type; nullopt keeps the editor's.
std::optional<QString> FormatoDecimal(const QString& Tipo, const TMascarasDecimais& m)
{
    // Dictionary types are compared without regard to case.
    const QString t = Tipo.toUpper();
    if (t == QLatin1String("FTSISTEMAFLOATVLUNITARIO"))
        return m.Valor;
    if (t == QLatin1String("FTSISTEMAFLOATPERCENTUAL"))
        return m.Percentual;
    if (t == QLatin1String("FTSISTEMAFLOATQUANTIDADE"))
        return m.Quantidade;
    if (t == QLatin1String("FTSISTEMAFATORCONVERSAO"))
        return m.FatorConversao;
    if (t == QLatin1String("FTCURRENCY"))
        return QStringLiteral(",0.00;-,0.00");
    if (t == QLatin1String("FTSISTEMAFLOATDECIMAL4"))
        return m.Decimal4;
    return std::nullopt;
}

} // namespace

TAjusteColuna AjusteDaColuna(const TSatrib& a, const TColunaAtual& atual, bool displayAbreviado,
                             bool sempreCaption, const TMascarasDecimais& mascaras, int indiceImagemPesquisa,
                             bool temListaImagens)
{
    TAjusteColuna r;
    // The short caption wins over the full one. With neither flag set, no caption is assigned to
    // the result.
    if (displayAbreviado)
        r.Caption = a.DisplayAbreviado;
    else if (sempreCaption)
        r.Caption = a.Descricao;
    r.HeaderHint = a.hint;
    // Only a column that can take the focus and does not have it now is changed. The focused
    // column is left alone, and one that was already not focusable is never switched on here.
    if (atual.Focavel && !atual.Focada)
        r.Focavel = !a.SomenteLeitura;

    TEditorColuna e;
    // Kinds are matched exactly, case included, except for the lookup combo box. The class name
    // chosen doubles as the sign that a branch matched.
    const QString& k = a.TipoControle;
    if (k == QLatin1String("CheckBox")) {
        e.Classe = QStringLiteral("TcxCheckBoxProperties");
        // "S;N" gives S as the checked value and N as the unchecked one; a missing part becomes an
        // empty string.
        const QStringList v = a.PropriedadeControle.split(QLatin1Char(';'));
        e.ValorMarcado = v.value(0);
        e.ValorDesmarcado = v.value(1);
        e.TextoMarcado = QStringLiteral("Sim");
        e.TextoDesmarcado = QString::fromUtf8("Não");
        e.ReadOnly = a.SomenteLeitura;
        e.Alinhamento = TEditorColuna::alDireita;
        e.PostImediato = true;
    } else if (k.compare(QLatin1String("LOOKUPCOMBOBOX"), Qt::CaseInsensitive) == 0) {
        e.Classe = QStringLiteral("TcxComboBoxProperties");
        e.PostImediato = true;
        e.FiltroIncremental = true;
        e.DropDownRedimensionavel = true;
        e.PostaValorNoTab = true;
    } else if (k == QLatin1String("Pesquisa")) {
        e.Classe = QStringLiteral("TcxButtonEditProperties");
        e.AcaoBotao = TEditorColuna::abPesquisa;
        // The button gets a picture only if there is an image list and the index is above zero.
        if (indiceImagemPesquisa > 0 && temListaImagens)
            e.IndiceImagemBotao = indiceImagemPesquisa;
        e.AltBaixoClicaBotao = true;
        e.ReadOnly = a.SomenteLeitura;
    } else if (k == QLatin1String("Memo")) {
        e.Classe = QStringLiteral("TcxBlobEditProperties");
        e.MostraComoTexto = true;
        e.BarrasRolagem = true;
        e.EdicaoMemo = true;
        e.ReadOnly = a.SomenteLeitura;
    } else if (k == QLatin1String("Data") || k == QLatin1String("DataHora")) {
        e.Classe = QStringLiteral("TcxDateEditProperties");
        // Both date kinds share one editor; only "DataHora" lets it show the time.
        e.ComHora = k == QLatin1String("DataHora");
    } else if (k == QLatin1String("Hora")) {
        e.Classe = QStringLiteral("TcxTimeEditProperties");
    } else if (k == QLatin1String("RTF")) {
        e.Classe = QStringLiteral("TcxRichEditProperties");
        e.AcaoBotao = TEditorColuna::abRTF;
        e.AltBaixoClicaBotao = true;
        e.ReadOnly = a.SomenteLeitura;
    } else if (k == QLatin1String("Lista")) {
        e.Classe = QStringLiteral("TcxImageComboBoxProperties");
        e.Itens = a.ValoresLista;
        e.ReadOnly = a.SomenteLeitura;
        e.Alinhamento = TEditorColuna::alEsquerda;
    } else if (k == QLatin1String("Imagem")) {
        e.Classe = QStringLiteral("TcxImageProperties");
        StrToImageFitMode(a.PropriedadeControle, e.ModoImagem);
        e.ClasseGrafico = QStringLiteral("TdxSmartImage");
    } else if (k.trimmed().isEmpty() && CampoDecimal(atual.TipoCampo)) {
        e.Classe = QStringLiteral("TcxCalcEditProperties");
        e.ReadOnly = a.SomenteLeitura;
        e.DisplayFormat = FormatoDecimal(a.Tipo, mascaras).value_or(atual.DisplayFormatAtual);
    }
    // Two cases arrive here: a kind not known above, and a blank kind on a field that is not
    // decimal. If the column has no editor yet, it gets a plain text one. In the early return the
    // caption, hint and focus settings still apply.
    if (e.Classe.isEmpty()) {
        if (atual.TemEditor)
            return r; // an unknown kind leaves a designed editor alone
        e.Classe = QStringLiteral("TcxTextEditProperties");
        e.ReadOnly = a.SomenteLeitura;
    }
    r.Editor = std::move(e);
    return r;
}

QStringList TabelasControle(const QString& Texto)
{
    // A single name takes the short way with the same trimming and upper case. "cliente,
    // pedido;;item" gives CLIENTE, PEDIDO and ITEM, the empty piece being dropped.
    if (!Texto.contains(QLatin1Char(',')) && !Texto.contains(QLatin1Char(';')))
        return Texto.trimmed().isEmpty() ? QStringList() : QStringList{Texto.trimmed().toUpper()};
    QString t = Texto;
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList r;
    for (const QString& p : t.split(QLatin1Char(';'))) {
        const QString n = p.trimmed().toUpper();
        if (!n.isEmpty())
            r.append(n);
    }
    return r;
}

QStringList CamposDisplayAbreviado(const QString& Texto)
{
    return Texto.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QStringList CamposIgnoradosAoDuplicar(const QString& Texto)
{
    const QString t = Texto.trimmed();
    // One separator is chosen for the whole text: the comma if there is one, otherwise the
    // semicolon.
    const QChar sep = t.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(';');
    QStringList r;
    for (const QString& p : t.split(sep)) {
        const QString n = p.trimmed(); // "A, B" must leave out B as well
        if (!n.isEmpty())
            r.append(n);
    }
    return r;
}

QStringList PecasLookup(const QString& Texto)
{
    // Splits at bars and line breaks outside quotes. From x = 'a|b'|y come x = 'a|b' and y: the
    // quotes stay in the piece and the bar between them does not split. Empty pieces are dropped.
    QStringList r;
    QString atual;
    QChar aspa;
    bool inicio = true; // blanks before a piece are dropped
    auto fecha = [&] {
        if (!atual.isEmpty())
            r.append(atual);
        atual.clear();
        inicio = true;
    };
    for (const QChar c : Texto) {
        // A non-null aspa means the scan is inside quotes opened by that character. A doubled
        // quote closes and reopens at once, so it does not split the piece; an unclosed one runs
        // to the end of the text.
        if (!aspa.isNull()) {
            atual += c;
            if (c == aspa)
                aspa = QChar();
            continue;
        }
        if (c == QLatin1Char('|') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            fecha();
            continue;
        }
        if (inicio && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            continue;
        inicio = false;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            aspa = c;
        atual += c;
    }
    // The last piece has no separator after it to close it.
    fecha();
    return r;
}

QStringList PecasPesquisa(const QString& Texto)
{
    // Empty pieces are kept, unlike in PecasLookup, so each piece stays at its position: "a||c"
    // gives three.
    return Texto.split(QLatin1Char('|'));
}

std::vector<std::pair<QString, QString>> ParesCampos(const QString& Texto, const QString& Separadores)
{
    QString t = Texto;
    // All separators are turned into the first one, so a single split is enough. With ",;" the
    // text "A=X;B = Y" becomes "A=X,B = Y" and gives (A, X) and (B, Y). The loop starts at 1 and
    // so does not run for an empty list, which yields no pairs.
    for (int i = 1; i < Separadores.size(); ++i)
        t.replace(Separadores.at(i), Separadores.at(0));
    std::vector<std::pair<QString, QString>> r;
    if (Separadores.isEmpty())
        return r;
    for (const QString& p : t.split(Separadores.at(0), Qt::SkipEmptyParts)) {
        // Only the first equals sign divides the pair: "A=B=C" gives A and "B=C". A piece without
        // one is ignored.
        const int igual = p.indexOf(QLatin1Char('='));
        if (igual < 0)
            continue;
        r.emplace_back(p.left(igual).trimmed(), p.mid(igual + 1).trimmed());
    }
    return r;
}

QString FiltroPesquisaColuna(const QString& FiltroAdicional,
                             const std::vector<std::pair<QString, QString>>& ParesFiltro,
                             const std::function<QString(const QString& Campo)>& ValorDoCampo)
{
    QString f = FiltroAdicional;
    for (const auto& [coluna, campo] : ParesFiltro) {
        // The filter ATIVO = 'S' with the pair (COD_UF, UF) and SP in UF gives ATIVO = 'S' and
        // COD_UF = 'SP'. The value is quoted, while the column name goes in as written.
        const QString cond = coluna + QStringLiteral(" = ") + TSqlDialect::QuotedString(ValorDoCampo(campo));
        // A blank starting filter is replaced by the first condition, so the text never begins
        // with "and".
        f = f.trimmed().isEmpty() ? cond : f + QStringLiteral(" and ") + cond;
    }
    return f;
}
