// Building a table's statement from its settings and the dictionary.
#include "Framework/data/TBSql.h"

#include "Framework/functions/FuncoesDatas.h"
#include "Framework/functions/FuncoesMD5.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

#include <QRegularExpression>
#include <QSet>
#include "platform/sql/SqlDialect.h"

// Names must be added in upper case, because TabelaDeConfiguracao raises its argument to upper
// case before searching this text.
const QString TabelasConfiguracao = QStringLiteral(
    "TAP_CFG;TBOL_CFG;TCFGCNAB;TCFG_ANEXOS;TCFG_APONTA;TCFG_AP_SERV;TCFG_CERTIFICADO_QUALIDADE;TCFG_COMPRAS;"
    "TCFG_COT_MAT;TCFG_FIN;TCFG_FIN_TAXA_CAPTACAO;TCFG_IMPORTACAO;TCFG_INSPECAO;TCFG_INSTRUMENTO;TCFG_ITEM_FIXO;"
    "TCFG_MARKUP_VENDA;TCFG_NF;TCFG_NF_PARAMETROS;TCFG_NF_PARAMETROS_ACESSO;TCFG_NF_PARAMETROS_LAYOUT;"
    "TCFG_NF_PAR_LAYOUT_MATRI;TCFG_N_CONFORMIDADE;TCFG_ORCAMENTO;TCFG_ORD_COM;TCFG_PERMISSAO_COMPRA;"
    "TCFG_PERMISSAO_COMPRA_AUX;TCFG_PLU;TCFG_RELATORIOS;TCFG_RETORNO;TCFG_RM2;TCFG_SAIDA;TCFG_SER;TCFG_SOL_MAT;"
    "TFAM_CFG;TMENSAGERIA_CFG;");

bool TabelaDeConfiguracao(const QString& NomeSemDB)
{
    // The empty name needs its own test, since any text contains the empty string.
    const QString n = NomeSemDB.toUpper();
    return !n.isEmpty() && TabelasConfiguracao.contains(n);
}

// Cuts the three characters of the suffix, in either case: "Clientes.db" becomes "Clientes". A
// name without it returns unchanged.
QString NomeSemDB(const QString& Nome)
{
    if (Nome.toUpper().contains(QLatin1String(".DB")))
        return Nome.left(Nome.size() - 3);
    return Nome;
}

namespace {

// The search is case sensitive and the items are written in upper case, so callers must pass text
// already raised to upper case.
bool ContemAlgum(const QString& texto, std::initializer_list<const char*> itens)
{
    for (const char* i : itens)
        if (texto.contains(QLatin1String(i)))
            return true;
    return false;
}

// Empty items are kept so that positions still pair up between the master and detail lists: "A;;B"
// has three items, B being the third. Items past the maximum are dropped.
QStringList Itens(const QString& lista, int maximo)
{
    QStringList r = lista.split(u';');
    if (r.size() > maximo)
        r = r.mid(0, maximo);
    return r;
}

// Keeps track of whether the statement has its WHERE yet.
struct TCondicoes
{
    // A reference to the caller's statement, which has to outlive this object; each condition is
    // appended to it directly.
    QString& texto;
    bool temWhere = false;
    void Junta(const QString& condicao)
    {
        texto += temWhere ? QStringLiteral(" and ") : QStringLiteral(" where ");
        texto += condicao;
        temWhere = true;
    }
};

} // namespace

// Without ignored fields the requested list is simply raised to upper case. With them, the columns
// are picked from the dictionary in its own order. Nomes, when given, collects each name once; it
// stays empty when everything is requested and nothing is ignored, as the dictionary is not read
// then.
QString ListaCamposSelect(const TEntradaSqlTabela& e, const TSTabela* Tabela, QStringList* Nomes)
{
    const QString slq = e.CamposSlq.trimmed();
    const bool todos = slq.isEmpty() || slq == QLatin1String("*");
    QSet<QString> vistos;
    auto anota = [Nomes, &vistos](const QString& n) {
        if (Nomes && !vistos.contains(n)) {
            vistos.insert(n);
            Nomes->append(n);
        }
    };
    if (e.CamposSQLIgnorados.trimmed().isEmpty()) {
        if (todos)
            return QStringLiteral("*");
        QStringList partes;
        for (const QString& item : e.CamposSlq.split(u',', Qt::SkipEmptyParts)) {
            partes.append(item.toUpper());
            anota(item.trimmed().toUpper());
        }
        return partes.isEmpty() ? QStringLiteral("*") : partes.join(u',');
    }
    // The added comma closes the last name too, so that each can be searched for with its comma:
    // COD is not found in "CODIGO,".
    const QString s = (todos ? QStringLiteral("*") : e.CamposSlq).toUpper() + u',';
    const QString ign = e.CamposSQLIgnorados.toUpper() + u',';
    QStringList tomados;
    if (Tabela) {
        for (const TSatrib& c : Tabela->Campos) {
            const QString n = c.Campo.toUpper();
            const bool pedido = s.contains(n + u',') || s.contains(u'*');
            // Fields starting with U_ are taken even when they were not requested or are on the
            // ignored list.
            if (n.startsWith(QLatin1String("U_")) || (pedido && !ign.contains(n + u','))) {
                // An aggregate is computed on the rows and a nested dataset holds rows of its
                // own: fields, not columns.
                if (c.Tipo != QLatin1String("ftAggregate") && c.Tipo != QLatin1String("ftDataSet"))
                    tomados.append(n);
                // Noted outside the type test, so aggregates and nested datasets appear in Nomes
                // although they are not selected.
                anota(n);
            }
        }
    }
    // The result is never empty: without a dictionary table, or with no column left, it falls back
    // to the asterisk.
    return tomados.isEmpty() ? QStringLiteral("*") : tomados.join(u',');
}

// For the keys A and B the condition requires both to be null. An empty list gives empty text, so
// the caller has no condition to join.
QString CondicaoChavesNulas(const QStringList& Chaves)
{
    QStringList partes;
    for (const QString& c : Chaves)
        partes.append(c + QStringLiteral(" is null "));
    return partes.join(QStringLiteral(" and "));
}

// Builds the statement in a fixed order: the command, the plain filter, the master conditions, the
// second and third filters, then the order. Each condition goes through one TCondicoes, which
// places the single where. The result also carries the selected names, the master parameters and
// the company used for grouping.
TSaidaSqlTabela MontaSqlTabela(const TEntradaSqlTabela& e, const TSTabela* Tabela)
{
    TSaidaSqlTabela r;
    r.EmpresaAgrupar1 = e.EmpresaAgrupar[0];
    try {
        const QString tabela = NomeSemDB(e.TableName);
        QString ordem = e.IndexFieldNames;
        ordem.replace(u';', u',');
        QString& sql = r.Texto;
        switch (e.TipoSql) {
        case TSSql: {
            const QString lista = ListaCamposSelect(e, Tabela, &r.NomesSelect);
            QStringList colunas;
            // A list with an aggregate goes in whole, because splitting COALESCE(SUM(VALOR),0) at
            // its comma would break the expression. Other lists are split to drop repeated
            // columns: "CODIGO,NOME,CODIGO" selects CODIGO and NOME.
            if (!ContemAlgum(e.CamposSlq.toUpper(),
                             {"COUNT", "SUM(", "SUM (", "MIN(", "MIN (", "MAX (", "MAX(", "AVG(", "AVG ("})) {
                QSet<QString> vistas;
                for (const QString& item : lista.split(u',')) {
                    const QString c = item.trimmed().toUpper();
                    if (!vistas.contains(c)) {
                        vistas.insert(c);
                        colunas.append(c);
                    }
                }
            } else {
                colunas.append(e.CamposSlq);
            }
            sql = QStringLiteral("Select ") + colunas.join(QStringLiteral(", ")) + QStringLiteral(" from ") + tabela;
            break;
        }
        case TSUpdate:
            sql = QStringLiteral("Update ") + tabela + QStringLiteral(" set ") + e.CamposSlq;
            break;
        case TSDelete:
            sql = QStringLiteral("Delete from ") + tabela;
            break;
        case TSInsert:
            break;
        }
        TCondicoes cond{sql};
        // This filter and the second one depend on Filtered; the third is applied whatever the
        // flag says, which is how PosicionaTB passes its condition.
        if (!e.Filter.isEmpty() && e.Filtered)
            cond.Junta(e.Filter);
        // The text uses only the detail names, both as column and as parameter; the master list
        // merely limits how many pairs there are. ValoresMestre walks the same pairs in the same
        // order, so its values line up with ParametrosMestre.
        if (e.TemMestre && !e.MasterFields.isEmpty() && !e.IndexFieldNames.isEmpty()) {
            const QStringList mestres = Itens(e.MasterFields, MaxParesMestre);
            const QStringList detalhes = Itens(e.IndexFieldNames, MaxParesMestre);
            for (int i = 0; i < mestres.size() && i < detalhes.size(); ++i) {
                const QString& f = detalhes[i];
                r.ParametrosMestre.append(f);
                if (f.toUpper() != QLatin1String("COD_EMPRESA")) {
                    cond.Junta(f + QStringLiteral(" = :") + f);
                } else if (!e.AgruparEmpresa) {
                    cond.Junta(u'(' + f + QStringLiteral(" = :") + f + u')');
                } else {
                    // The input is constant, so the default company 1 is handed back in the
                    // result.
                    if (r.EmpresaAgrupar1 == 0)
                        r.EmpresaAgrupar1 = 1;
                    QString g = QStringLiteral("((") + f + QStringLiteral(" = :") + f +
                                QStringLiteral(") or (cod_empresa = ") + QString::number(r.EmpresaAgrupar1) +
                                QStringLiteral(") ");
                    // Slots holding zero are unused and skipped. With 1, 2 and 0 the group accepts
                    // the master's company, 1 or 2, and the outer brackets keep its "or" from
                    // loosening the other conditions.
                    for (size_t k = 1; k < e.EmpresaAgrupar.size(); ++k)
                        if (e.EmpresaAgrupar[k] != 0)
                            g += QStringLiteral(" or (cod_empresa = ") + QString::number(e.EmpresaAgrupar[k]) +
                                 QStringLiteral(") ");
                    cond.Junta(g + QStringLiteral(") "));
                }
            }
        }
        if (!e.Filtro2.trimmed().isEmpty() && e.Filtered)
            cond.Junta(e.Filtro2);
        if (!e.Filtro3.trimmed().isEmpty())
            cond.Junta(e.Filtro3);
        // An update or delete takes no order, and an aggregate gives a single row that cannot be
        // sorted by an ungrouped column.
        if (!ordem.isEmpty() && !ContemAlgum(sql.toUpper(), {"SUM", "MAX", "COUNT", "INSERT", "UPDATE", "DELETE"}))
            sql += QStringLiteral(" order by ") + ordem;
        if (sql.trimmed().isEmpty())
            throw Exception(QStringLiteral("Error Message"));
    } catch (const Exception& ex) {
        // Every failure leaves with the same prefix, including the one raised just above for an
        // empty statement.
        throw Exception(QStringLiteral("Erro ao Montar SQL Table. Erro: ") + ex.Message());
    }
    return r;
}

// Derives the name from the order itself, so the same order text always leads to the same index.
// The letter and 19 digits of the hash make 20 characters. An order of blanks has no index and
// returns empty text.
QString NomeIndiceCliente(const QString& IndexFieldNames)
{
    if (IndexFieldNames.trimmed().isEmpty())
        return {};
    QString semPontoVirgula = IndexFieldNames;
    semPontoVirgula.remove(u';');
    TMD5Digest d;
    md5DigestTexto(semPontoVirgula, d);
    return u'I' + md5DigestParaHex(d).left(19);
}

// Splits an order into its fields and the descending ones among them. "nome desc;codigo asc" gives
// "NOME;CODIGO" in Campos and "NOME" in Descendentes, so a descending field is in both lists.
// Commas separate fields as well as semicolons.
void CamposIndiceCliente(const QString& IndexFieldNames, QString& Campos, QString& Descendentes)
{
    QStringList campos, desc;
    static const QRegularExpression separador(QStringLiteral("[,;]"));
    for (QString item : IndexFieldNames.toUpper().split(separador, Qt::SkipEmptyParts)) {
        while (item.startsWith(u' '))
            item.remove(0, 1);
        if (item.endsWith(QLatin1String(" DESC"))) {
            // Five characters are the space and DESC; the ASC branch cuts four in the same way.
            item.chop(5);
            desc.append(item.trimmed());
        } else if (item.endsWith(QLatin1String(" ASC"))) {
            item.chop(4);
        }
        item = item.trimmed();
        if (!item.isEmpty())
            campos.append(item);
    }
    Campos = campos.join(u';');
    Descendentes = desc.join(u';');
}

namespace {

bool TipoData(TFieldType t)
{
    return t == ftDate || t == ftDateTime || t == ftTimeStamp || t == ftTime;
}

// mm/dd/yyyy whatever the locale's date separator.
QString DataMesDiaAno(TDateTime d)
{
    int a, m, dia;
    DecodeDate(d, a, m, dia);
    return QString::asprintf("%02d/%02d/%04d", m, dia, a);
}

// Stands for a null date in the master. CondicaoMestreLiteral writes the same day as text, so the
// two must change together.
TDateTime Data1890()
{
    return EncodeDate(1890, 1, 1);
}

} // namespace

// Gives one value for each master and detail pair, named after the detail field, and none of them
// is null. A null number becomes 0 and a null date becomes 1 January 1890. Without an open master
// holding the field, the type comes from TiposParametros, or is unknown past its end.
std::vector<TValorMestre> ValoresMestre(const QString& MasterFields, const QString& IndexFieldNames,
                                        const TDataSet* Mestre, const std::vector<TFieldType>& TiposParametros)
{
    std::vector<TValorMestre> r;
    const QStringList mestres = Itens(MasterFields, MaxParesMestre);
    const QStringList detalhes = Itens(IndexFieldNames, MaxParesMestre);
    for (int i = 0; i < mestres.size() && i < detalhes.size(); ++i) {
        TValorMestre v;
        v.Nome = detalhes[i];
        v.Tipo = i < static_cast<int>(TiposParametros.size()) ? TiposParametros[static_cast<size_t>(i)] : ftUnknown;
        const TField* f = (Mestre && Mestre->Active()) ? Mestre->FindField(mestres[i]) : nullptr;
        if (f) {
            const TFieldType t = f->DataType();
            v.Tipo = t;
            if (TipoData(t))
                v.Valor = f->IsNull() ? Variant::FromDateTime(Data1890()) : Variant::FromDateTime(f->AsDateTime());
            else if (f->IsNull())
                v.Valor = (IsIntegerFieldType(t) || IsFloatFieldType(t)) ? Variant(0) : Variant::Null();
            else
                v.Valor = f->Value();
        }
        // Last resort for pairs still without a value: a missing master field, or null or empty
        // text. Dates get 1 January of year 1 and everything else gets 0.
        if (v.Valor.IsNullOrEmpty() || (v.Valor.Kind() == VariantKind::String && v.Valor.AsString().isEmpty()))
            v.Valor = TipoData(v.Tipo) ? Variant::FromDateTime(EncodeDate(1, 1, 1)) : Variant(0);
        r.push_back(std::move(v));
    }
    return r;
}

// Writes the master link with the values in the text instead of parameters. The result has no
// leading where, and is empty without a master, with a closed one or when no field is found. A
// pair whose master field is missing is left out, whereas ValoresMestre gives it a default.
QString CondicaoMestreLiteral(const QString& MasterFields, const QString& IndexFieldNames, const TDataSet* Mestre)
{
    if (!Mestre || MasterFields.isEmpty())
        return {};
    const QStringList mestres = Itens(MasterFields, MaxParesMestre);
    const QStringList detalhes = Itens(IndexFieldNames, MaxParesMestre);
    QString r;
    for (int i = 0; i < mestres.size() && i < detalhes.size(); ++i) {
        if (!Mestre->Active())
            break;
        const TField* f = Mestre->FindField(mestres[i]);
        if (!f)
            continue;
        QString parte;
        const QString& d = detalhes[i];
        if (TipoData(f->DataType())) {
            parte = f->IsNull() ? d + QStringLiteral(" = '1/1/1890' ")
                                : d + QStringLiteral(" = '") + DataMesDiaAno(f->AsDateTime()) + u'\'';
        } else if (f->IsNull()) {
            // The text counterpart of the 0 that ValoresMestre gives for a null master field.
            parte = d + QStringLiteral(" = '0' ");
        } else if (IsFloatFieldType(f->DataType())) {
            // Fifteen significant digits keep binary rounding noise out of the text, so 0.1 is
            // written as 0.1. QString::number uses a point whatever the locale, as SQL expects.
            parte = d + QStringLiteral(" = '") + QString::number(f->AsFloat(), 'g', 15) + QStringLiteral("' ");
        } else {
            parte = d + QStringLiteral(" = ") + TSqlDialect::QuotedString(f->AsString()) + u' ';
        }
        if (!r.isEmpty())
            r += QStringLiteral("and ");
        r += parte;
    }
    return r;
}
