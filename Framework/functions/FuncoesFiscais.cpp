// The fixed business vocabularies and the freight-payer and tax-situation rules.
#include "Framework/functions/FuncoesFiscais.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "platform/rtl/FormatSettings.h"

#include <initializer_list>
#include <iterator>

namespace {

// Holds the fixed lists and small code maps that the fiscal screens work with. The list builders
// hand literal text and value pairs to one helper, which writes each pair as a tab-separated entry
// of a new string list. The freight conversions go through integer switches with a default for
// text that is no number, and both outgoing directions share one map. The permission checks search
// the given text for blocking codes. Nothing here keeps state between calls, so the functions can
// be called in whatever order suits the caller.
struct TItemLista
{
    // Source literals are UTF-8 and may hold accents, so this must be read with fromUtf8, not as
    // Latin-1.
    const char* Texto;
    // Kept as text so that leading zeros survive: "01" and "1" are different values to whoever
    // compares them.
    const char* Valor;
};

// Joins each pair as text, tab, value, in the order given. A tab inside Texto would move the point
// where a reader splits the entry, so the literals must stay free of tabs.
std::unique_ptr<TStringList> MontaLista(std::initializer_list<TItemLista> Itens)
{
    auto l = std::make_unique<TStringList>();
    for (const TItemLista& i : Itens)
        l->Add(QString::fromUtf8(i.Texto) + u'\t' + QString::fromUtf8(i.Valor));
    return l;
}

// Index = screen kind.
constexpr const char* kNomesFormulario[] = {
    "",
    "M18 - Ordem de Compra",
    "P22 - Entrada de Estoque",
    "P22_A - Seleção de Lançamentos Financeiros ao Processar Entrada de Estoque",
    "V31 - Faturamento",
    "V32 - Assistente de Faturamento",
    "V33 - Esboço de Nota Fiscal",
    "F01 - Contas à Pagar",
    "P88 - Orçamento de Moldes",
    "F02 - Contas à Receber",
    "M17 - Cotação",
    "F02_A - Edição/Inclusão de Lançamento à Receber",
    "F01_A - Edição/Inclusão de Lançamento à Pagar",
    "UNotaFiscal - Faturamento",
    "F01_D - Baixa de Lançamentos em Lote",
    "F30_A - Duplicata - Lançamento de parcelas",
    "F30 - Duplicata",
    "E45 - Gerenciamento de Serviço de Terceiro",
    "V29 - Vendas",
    "V19 - Vendas",
    "E26_A - Processamento Entrada de Estoque",
    "F27 - Desconto de Duplicata",
    "F36 - CNAB",
    "P91 - Devolução de Entrada",
    "F02_CNAB - CNAB",
    "Script",
    "F14_B - Conciliação Bancária",
};
// Taken from the array, so a new caption widens the accepted range by itself. With the 27 entries
// above the valid indexes are 0 to 26. Insert new captions at the end, because the position of
// each one is its screen kind.
constexpr int kTotalFormularios = static_cast<int>(std::size(kNomesFormulario));

// True when none of Codigos occurs in Texto.
bool NenhumCodigo(const QString& Texto, std::initializer_list<const char*> Codigos)
{
    // This is a plain substring search, not a comparison of whole codes: "104" counts as holding
    // "04". One hit is enough to stop.
    for (const char* c : Codigos)
        if (Texto.contains(QLatin1String(c)))
            return false;
    // An empty text ends up here too, so a situation not yet filled in counts as changeable.
    return true;
}

// Register codes 1, 2, 3, 10 to 0, 1, 2, 9.
int FreteQORParaOficial(const QString& Valor)
{
    // The fallback 10 then passes through the switch, so an empty or non-numeric text ends as 9,
    // "Sem frete" in the official codes.
    const int n = StrToIntDef(Valor, 10);
    switch (n) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 10: return 9;
    // Passing unknown numbers through means that results are not unique: 0 stays 0, which is also
    // what register code 1 becomes.
    default: return n;
    }
}

} // namespace

QString NomeFormularioToStr(int NomeFormulario)
{
    // Both ends are tested because the number indexes the array directly; -1 or 27 would read
    // outside it.
    if (NomeFormulario < 0 || NomeFormulario >= kTotalFormularios)
        return QString();
    return QString::fromUtf8(kNomesFormulario[NomeFormulario]);
}

// The two scales do not run in parallel: mrProducao is 1 on both sides, but mrCompra is 2 here and
// 0 in the stored form. Passing the constant on without this conversion would store a wrong
// method.
int MetodoReposicaoToInt(int Metodo)
{
    switch (Metodo) {
    case mrProducao: return 1;
    case mrCompra: return 0;
    default: return -1;
    }
}

// Exact inverse of MetodoReposicaoToInt for its three results: 1 gives mrProducao, 0 gives
// mrCompra, and -1 falls to the default and gives mrNenhum.
int IntToMetodoReposicao(int Valor)
{
    switch (Valor) {
    case 1: return mrProducao;
    case 0: return mrCompra;
    default: return mrNenhum;
    }
}

// The stored values are two-character texts; turning them into numbers and back would lose the
// zero of "00" to "09".
std::unique_ptr<TStringList> ListaTipoItem()
{
    return MontaLista({
        {"00 - Mercadoria para Revenda", "00"},
        {"01 - Matéria-Prima", "01"},
        {"02 - Embalagem", "02"},
        {"03 - Produto em Processo", "03"},
        {"04 - Produto Acabado", "04"},
        {"05 - Subproduto", "05"},
        {"06 - Produto Intermediário", "06"},
        {"07 - Material de Uso e Consumo", "07"},
        {"08 - Ativo Imobilizado", "08"},
        {"09 - Serviços", "09"},
        {"10 - Outros insumos", "10"},
        {"99 - Outras", "99"},
    });
}

// Codes below 50 are entries and those from 50 on are exits. VerificarPermissaoAlteracaoCSTIPI
// looks for these same two-digit values, so a change of format here must be made there too.
std::unique_ptr<TStringList> ListaCST_IPI()
{
    return MontaLista({
        {"00-Entrada com recuperação de crédito", "00"},
        {"01-Entrada tributada com alíquota zero", "01"},
        {"02-Entrada isenta", "02"},
        {"03-Entrada não-tributada", "03"},
        {"04-Entrada imune", "04"},
        {"05-Entrada com suspensão", "05"},
        {"49-Outras entradas", "49"},
        {"50-Saída tributada", "50"},
        {"51-Saída tributada com alíquota zero", "51"},
        {"52-Saída isenta", "52"},
        {"53-Saída não-tributada", "53"},
        {"54-Saída imune", "54"},
        {"55-Saída com suspensão", "55"},
        {"99-Outras saídas", "99"},
    });
}

// Also supplies the COFINS list, so an edit here changes both taxes. The values "04" and "06" to
// "09" are the ones that VerificarPermissaoAlteracaoCSTPisCofins blocks.
std::unique_ptr<TStringList> ListaCST_PIS()
{
    return MontaLista({
        {"01 - Operação Tributável (base de cálculo = valor da operação alíquota normal (cumulativo/não cumulativo))", "01"},
        {"02 - Operação Tributável (base de cálculo = valor da operação (alíquota diferenciada))", "02"},
        {"03 - Operação Tributável (base de cálculo = quantidade vendida x alíquota por unidade de produto)", "03"},
        {"04 - Operação Tributável (tributação monofásica (alíquota zero))", "04"},
        {"05 - Operação Tributável por Substituição Tributária", "05"},
        {"06 - Operação Tributável (alíquota zero)", "06"},
        {"07 - Operação Isenta da Contribuição", "07"},
        {"08 - Operação Sem Incidência da Contribuição", "08"},
        {"09 - Operação com Suspensão da Contribuição", "09"},
        {"49 - Outras Operações de Saída", "49"},
        {"50 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita Tributada no Mercado Interno", "50"},
        {"51 - Operação com Direito a Crédito \u2013 Vinculada Exclusivamente a Receita Não Tributada no Mercado Interno", "51"},
        {"52 - Operação com Direito a Crédito - Vinculada Exclusivamente a Receita de Exportação", "52"},
        {"53 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno", "53"},
        {"54 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas no Mercado Interno e de Exportação", "54"},
        {"55 - Operação com Direito a Crédito - Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação", "55"},
        {"56 - Operação com Direito a Crédito - Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação", "56"},
        {"60 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Tributada no Mercado Interno", "60"},
        {"61 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita Não-Tributada no Mercado Interno", "61"},
        {"62 - Crédito Presumido - Operação de Aquisição Vinculada Exclusivamente a Receita de Exportação", "62"},
        {"63 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno", "63"},
        {"64 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas no Mercado Interno e de Exportação", "64"},
        {"65 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Não-Tributadas no Mercado Interno e de Exportação", "65"},
        {"66 - Crédito Presumido - Operação de Aquisição Vinculada a Receitas Tributadas e Não-Tributadas no Mercado Interno, e de Exportação", "66"},
        {"67 - Crédito Presumido - Outras Operações", "67"},
        {"70 - Operação de Aquisição sem Direito a Crédito", "70"},
        {"71 - Operação de Aquisição com Isenção", "71"},
        {"72 - Operação de Aquisição com Suspensão", "72"},
        {"73 - Operação de Aquisição a Alíquota Zero", "73"},
        {"74 - Operação de Aquisição sem Incidência da Contribuição", "74"},
        {"75 - Operação de Aquisição por Substituição Tributária", "75"},
        {"98 - Outras Operações de Entrada", "98"},
        {"99 - Outras Operações", "99"},
    });
}

std::unique_ptr<TStringList> ListaCST_COFINS()
{
    // Builds a second list instead of sharing one, so a caller may alter or free its COFINS list
    // without touching a PIS list.
    return ListaCST_PIS();
}

// The values are not interchangeable with those of ListaModalidadeICMS_ST: "0" is the added-value
// margin here but the listed price there, where the margin is "4".
std::unique_ptr<TStringList> ListaModalidadeICMS()
{
    return MontaLista({
        {"0 - Margem Valor Agregado (%)", "0"},
        {"1 - Pauta (Valor)", "1"},
        {"2 - Preço Tabelado Máx. (valor)", "2"},
        {"3 - valor da operação", "3"},
    });
}

std::unique_ptr<TStringList> ListaModalidadeICMS_ST()
{
    return MontaLista({
        {"0 - Preço tabelado ou máximo sugerido", "0"},
        {"1 - Lista Negativa (valor)", "1"},
        {"2 - Lista Positiva (valor)", "2"},
        {"3 - Lista Neutra (valor)", "3"},
        {"4 - Margem Valor Agregado (%)", "4"},
        {"5 - Pauta (valor)", "5"},
        {"6 - Valor da Operação", "6"},
    });
}

// These are three-digit codes without the origin digit in front.
std::unique_ptr<TStringList> ListaCST_ICMS_SimplesNacional()
{
    return MontaLista({
        {"101 - Tributada pelo Simples Nacional com permissão de crédito", "101"},
        {"102 - Tributada pelo Simples Nacional sem permissão de crédito", "102"},
        {"103 - Isenção do ICMS no Simples Nacional para faixa de receita bruta ", "103"},
        {"201 - Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por substituição tributária", "201"},
        {"202 - Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por substituição tributária", "202"},
        {"203 - Isenção do ICMS no Simples Nacional para faixa de receita bruta e com cobrança do ICMS por substituição tributária", "203"},
        {"300 - Imune", "300"},
        {"400 - Não tributada pelo Simples Nacional", "400"},
        {"500 - ICMS cobrado anteriormente por substituição tributária (substituído) ou por antecipação", "500"},
        {"900 - Outros", "900"},
    });
}

// The value is the single origin digit, the character that VerificarPermissaoAlteracaoCSTICMS
// skips at the front of a full ICMS code.
std::unique_ptr<TStringList> ListaOrigem()
{
    return MontaLista({
        {"0 - Nacional", "0"},
        {"1 - Estrangeira - Importação Direta", "1"},
        {"2 - Estrangeira - Adquirida no Mercado Interno", "2"},
        {"3 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 40% e inferior ou igual a 70%", "3"},
        {"4 - Nacional, produção em conformidade com proc. prod. básicos que tratam legislações citadas nos Ajustes", "4"},
        {"5 - Nacional, mercadoria ou bem com Conteúdo de Importação inferior a 40%", "5"},
        {"6 - Estrangeira - Importação direta, sem similar nacional, constante em lista da CAMEX", "6"},
        {"7 - Estrangeira - Adquirida no mercado interno, sem similar nacional, constante em lista da CAMEX", "7"},
        {"8 - Nacional, mercadoria ou bem com Conteúdo de Importação superior a 70%", "8"},
    });
}

// The values are the register's codes, not the official ones, so a choice made from this list has
// to go through a ConverterFretePorConta function before it is exported. "Sem frete" is stored as
// "10" and leaves as 9.
std::unique_ptr<TStringList> ListaFretePorConta()
{
    return MontaLista({
        {"Emitente", "1"},
        {"Destinatário", "2"},
        {"Terceiros", "3"},
        {"Sem frete", "10"},
    });
}

// Shares its map with the NFe conversion below; a rule that applies to one target alone would need
// the two separated first.
int ConverterFretePorConta_QORParaSped(const QString& Valor)
{
    return FreteQORParaOficial(Valor);
}

int ConverterFretePorConta_QORParaNFe(const QString& Valor)
{
    return FreteQORParaOficial(Valor);
}

// Undoes the outgoing map for 0, 1, 2 and 9. Other numbers do not survive a round trip for
// certain: 3 comes back as 3, and sending that out again gives 2.
int ConverterFretePorConta_NFeParaQOR(const QString& Valor)
{
    // The fallback is already a register code, so unreadable text skips the cases and returns 10
    // through the default.
    const int n = StrToIntDef(Valor, 10);
    switch (n) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 9: return 10;
    default: return n;
    }
}

bool VerificarPermissaoAlteracaoCSTPisCofins(const QString& CST)
{
    // Code "05", substitution, is not in the set and therefore stays changeable.
    return NenhumCodigo(CST, {"04", "06", "07", "08", "09"});
}

// Expects the origin digit to be present: "060" is inspected as "60" and blocked, while a bare
// "60" is inspected as "0" and passes.
bool VerificarPermissaoAlteracaoCSTICMS(const QString& CST)
{
    // The first character is the goods origin; the situation follows it.
    return NenhumCodigo(CST.mid(1, 2), {"40", "41", "50", "60"});
}

bool VerificarPermissaoAlteracaoCSTIPI(const QString& CST)
{
    // From ListaCST_IPI this leaves "00", "49", "50" and "99" changeable. As the search covers the
    // whole text, pass the bare two-digit code.
    return NenhumCodigo(CST, {"51", "52", "53", "54", "55", "01", "02", "03", "04", "05"});
}
