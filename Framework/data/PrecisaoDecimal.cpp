// Decimal places and display masks of the current company.
#include "Framework/data/PrecisaoDecimal.h"

#include "Framework/data/QORConnection.h"

#include <algorithm>

namespace {

// Reads one column of the first row; no row, no such column, null and empty text all count as 0.
int Inteiro(const TSqlResult& r, std::size_t coluna)
{
    if (r.Rows.empty() || coluna >= r.Rows.front().size())
        return 0;
    const Variant& v = r.Rows.front()[coluna];
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}

} // namespace

void TPrecisaoDecimal::AjustaCasasDecimais(TQORConnection* pConnetion, int pCodEmpresa)
{
    if (!pConnetion)
        throw ESqlError(QStringLiteral("AjustaCasasDecimais: conexão não informada"));
    // The results are read by position below, so the column order here must match the indexes 0 to
    // 3.
    const TSqlResult r = pConnetion->SqlConnection().Query(
        QStringLiteral("select PRECISAO_DECI_VALO, PRECISAO_DECI_PERC, PRECISAO_DECI_QTDE, PRECISAO_DECI_FATOR_CONV "
                       "from TCFG_SER where COD_EMPRESA = :pCodEmpresa"),
        {TSqlParam{QStringLiteral("pCodEmpresa"), Variant(pCodEmpresa), ftInteger}});
    const int valor = Inteiro(r, 0);
    // Values get at least four places: 0 to 3 become 4, while 6 stays 6.
    CasasValor = valor > 3 ? valor : 4;
    MascaraValor = RetornaMascaraCasasDecimais(CasasValor);
    CasasPercentual = Inteiro(r, 1);
    // The count is kept as read, but its mask is limited: 0 places stay 0 here and still give the
    // mask "#,##0.00".
    CasasQuantidade = Inteiro(r, 2);
    CasasFatorConversao = Inteiro(r, 3);
    CasasDecimal4 = 4;
    MascaraQuantidade = RetornaMascaraCasasDecimais(CasasQuantidade);
    MascaraPercentual = RetornaMascaraCasasDecimais(CasasPercentual);
    MascaraFatorConversao = RetornaMascaraCasasDecimais(CasasFatorConversao);
    MascaraDecimal4 = RetornaMascaraCasasDecimais(4);
}

QString TPrecisaoDecimal::RetornaMascaraCasasDecimais(int xNumCasasDecimais)
{
    // 4 gives "#,##0.0000"; 20 is cut to fifteen zeros.
    return QStringLiteral("#,##0.") + QString(std::clamp(xNumCasasDecimais, 2, 15), u'0');
}
