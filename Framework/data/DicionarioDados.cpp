// Dictionary queries and the building of tables, fields, relations and lookups; a load is built aside, never partial.
#include "Framework/data/DicionarioDados.h"

#include <QHash>

namespace {

// Columns of a result by name, ignoring case (Firebird answers in upper case).
class Linhas
{
public:
    // Takes the result by value and moves it in, so the object owns its rows and doesn't depend on
    // the query's temporary. The loop must read r_, since r has already been moved from. Names are
    // indexed in upper case; if two columns differ only by case or repeat, the later position
    // replaces the earlier one.
    explicit Linhas(TSqlResult r) : r_(std::move(r))
    {
        for (int i = 0; i < static_cast<int>(r_.Columns.size()); ++i)
            indices_.insert(r_.Columns[static_cast<size_t>(i)].Name.toUpper(), i);
    }

    std::size_t Quantidade() const { return r_.Rows.size(); }
    bool TemColuna(const QString& nome) const { return indices_.contains(nome.toUpper()); }

    // Index of a column; -1 when absent.
    int Coluna(const QString& nome) const { return indices_.value(nome.toUpper(), -1); }

    // A column index of -1 yields one shared null, so a column the table lacks reads as empty
    // text, 0 or false through the readers below. The row isn't checked: callers must keep linha
    // below Quantidade(). The reference points into r_ and lasts only as long as this object.
    const Variant& Valor(std::size_t linha, int coluna) const
    {
        static const Variant nulo = Variant::Null();
        if (coluna < 0)
            return nulo;
        return r_.Rows[linha][static_cast<size_t>(coluna)];
    }

    QString Texto(std::size_t linha, int coluna) const
    {
        const Variant& v = Valor(linha, coluna);
        return v.IsNullOrEmpty() ? QString() : v.AsString();
    }

    int Inteiro(std::size_t linha, int coluna) const
    {
        const Variant& v = Valor(linha, coluna);
        // Null, empty and unconvertible values all become 0, so one bad number in a dictionary row
        // doesn't abort the whole load. A caller can't tell such a 0 from a stored one.
        if (v.IsNullOrEmpty())
            return 0;
        try {
            return v.AsInteger();
        } catch (const Exception&) {
            return 0;
        }
    }

    // True only for a stored 1.
    bool Booleano(std::size_t linha, int coluna) const
    {
        const Variant& v = Valor(linha, coluna);
        if (v.IsNullOrEmpty())
            return false;
        // A native Boolean is answered directly; other kinds go through the numeric comparison.
        // There 1 gives true, while 0, 2 and -1 give false, and so does text that can't be
        // converted.
        if (v.Kind() == VariantKind::Boolean)
            return v.AsBoolean();
        try {
            return v.AsDouble() == 1.0;
        } catch (const Exception&) {
            return false;
        }
    }

private:
    TSqlResult r_;
    // Upper-cased column name to its position in each row of r_; lookups must upper-case their key
    // as well.
    QHash<QString, int> indices_;
};

// Builds named parameters from literal pairs, each bound as a string. The names must match the
// ":name" markers of the SQL constants below.
TSqlParams Params(std::initializer_list<std::pair<const char*, QString>> valores)
{
    TSqlParams p;
    for (const auto& [nome, valor] : valores)
        p.push_back(TSqlParam{QString::fromLatin1(nome), Variant(valor), ftString});
    return p;
}

// These queries select every column and the code picks them by name, so a column missing from the
// table is tolerated instead of making the statement fail.
const QString SqlSarquivo = QStringLiteral("select * from sarquivo");
const QString SqlRelacionaPai =
    QStringLiteral("select * from SARQ_RELACIONA_PAI where arquivo_pai = :arquivo_pai and ARQUIVO_FILHO = :ARQUIVO_FILHO ");
// The order by sequencia fixes the order of Campos, and with it the order of the key fields in
// IndicePrimario and the positions PosCampo returns.
const QString SqlSatrib = QStringLiteral("select * from satrib where arquivo = :arquivo order by sequencia");
const QString SqlSlookup = QStringLiteral("select * from SLOOKUP where arquivo = :arquivo and campo = :campo");
const QString SqlSlista =
    QStringLiteral("select * from SLISTA_CONTROLE where arquivo = :arquivo and campo = :campo order by TEXTO, VALOR");

// Fills the fields of one table, whose NomeTabela must already be set because it is the query key.
// Entries are appended to lookups, which gathers them across all tables, so it must not be cleared
// here.
void LeCampos(TSqlConnection& conexao, TSTabela& t, std::vector<TCampoLookupGeral>& lookups)
{
    const Linhas l(conexao.Query(SqlSatrib, Params({{"arquivo", t.NomeTabela}})));
    // Column positions are resolved once, before the row loop, so each cell costs an index instead
    // of a hash search.
    const int nome = l.Coluna(QStringLiteral("nome")), discriminacao = l.Coluna(QStringLiteral("discriminacao")),
              tipo = l.Coluna(QStringLiteral("Tipo")), tamanho = l.Coluna(QStringLiteral("tamanho")),
              chave = l.Coluna(QStringLiteral("chave_de_pesquisa")), mascara = l.Coluna(QStringLiteral("Mascara")),
              pesquisaVisivel = l.Coluna(QStringLiteral("pesquisa_visivel")),
              tipoControle = l.Coluna(QStringLiteral("tipo_controle")),
              propriedade = l.Coluna(QStringLiteral("propriedade_controle")),
              incremento = l.Coluna(QStringLiteral("incremento")), padrao = l.Coluna(QStringLiteral("valor_padrao")),
              somenteLeitura = l.Coluna(QStringLiteral("somente_leitura")),
              obrigatorio = l.Coluna(QStringLiteral("preenchimento_obrigatorio")),
              visivel = l.Coluna(QStringLiteral("visivel")), lookupArquivo = l.Coluna(QStringLiteral("lookup_arquivo")),
              lookupRetorno = l.Coluna(QStringLiteral("LOOKUP_CP_RETORNO")),
              seqPesquisa = l.Coluna(QStringLiteral("sequencia_pesquisa")),
              atualiza = l.Coluna(QStringLiteral("atualiza_lookup")),
              naoSincronizar = l.Coluna(QStringLiteral("nao_sincronizar")),
              descritivo = l.Coluna(QStringLiteral("campo_descritivo")),
              bloquear = l.Coluna(QStringLiteral("bloquear_duplicacao")),
              abreviado = l.Coluna(QStringLiteral("display_abreviado"));
    // The reference columns came later: a satrib without referencia1 has none of them.
    const bool comReferencias = l.TemColuna(QStringLiteral("referencia1"));
    const int ref1 = l.Coluna(QStringLiteral("referencia1")), ref2 = l.Coluna(QStringLiteral("referencia2")),
              hint = l.Coluna(QStringLiteral("hint")), precisao = l.Coluna(QStringLiteral("PREC_DECIMAL_ARREDONDAMENTO"));

    // Sized once up front and not grown afterwards, which keeps the reference c valid through each
    // pass.
    t.Campos.resize(l.Quantidade());
    for (std::size_t i = 0; i < l.Quantidade(); ++i) {
        TSatrib& c = t.Campos[i];
        c.Campo = l.Texto(i, nome);
        c.Descricao = l.Texto(i, discriminacao);
        c.Tipo = l.Texto(i, tipo);
        c.Tamanho = l.Inteiro(i, tamanho);
        c.Chave = l.Booleano(i, chave);
        c.Mascara = l.Texto(i, mascara);
        c.VisivelNaPesquisa = l.Booleano(i, pesquisaVisivel);
        c.TipoControle = l.Texto(i, tipoControle);
        c.PropriedadeControle = l.Texto(i, propriedade);
        c.Incremento = l.Inteiro(i, incremento);
        c.ValorPadrao = l.Texto(i, padrao);
        c.SomenteLeitura = l.Booleano(i, somenteLeitura);
        c.Obrigatorio = l.Booleano(i, obrigatorio);
        c.Visivel = l.Booleano(i, visivel);
        c.TabelaLookup = l.Texto(i, lookupArquivo);
        c.RetornoCampoLookup = l.Texto(i, lookupRetorno);
        c.SequenciaPesquisa = l.Inteiro(i, seqPesquisa);
        c.LookupRecebeAtualizacao = l.Booleano(i, atualiza);
        // Without the reference columns these four members keep the defaults of TSatrib.
        if (comReferencias) {
            c.referencia1 = l.Texto(i, ref1);
            c.referencia2 = l.Texto(i, ref2);
            c.hint = l.Texto(i, hint);
            c.Precisao_decimal = l.Inteiro(i, precisao);
        }
        c.NaoSincronizar = l.Booleano(i, naoSincronizar);
        c.CampoDescritivo = l.Booleano(i, descritivo);
        c.BloquearDuplicacao = l.Booleano(i, bloquear);
        c.DisplayAbreviado = l.Texto(i, abreviado);

        // Key fields are joined with semicolons in sequencia order: with keys A and C among fields
        // A, B, C, the text goes from "" to "A" to "A;C". This relies on IndicePrimario starting
        // empty.
        if (c.Chave) {
            if (!t.IndicePrimario.isEmpty())
                t.IndicePrimario += u';';
            t.IndicePrimario += c.Campo;
        }
        // Duplicates are kept: two fields that update the same lookup table add two entries.
        if (c.LookupRecebeAtualizacao && !c.TabelaLookup.trimmed().isEmpty())
            lookups.push_back(TCampoLookupGeral{c.TabelaLookup, c.RetornoCampoLookup});
        // A name made only of blanks counts as no lookup. Otherwise one more query per field
        // fetches the parent and child field pairs.
        if (!c.TabelaLookup.trimmed().isEmpty()) {
            const Linhas lk(conexao.Query(SqlSlookup, Params({{"arquivo", t.NomeTabela}, {"campo", c.Campo}})));
            const int pai = lk.Coluna(QStringLiteral("campopai")), filho = lk.Coluna(QStringLiteral("campoFilho"));
            c.CamposLookup.resize(lk.Quantidade());
            for (std::size_t j = 0; j < lk.Quantidade(); ++j)
                c.CamposLookup[j] = TSLookupSAtrib{lk.Texto(j, pai), lk.Texto(j, filho)};
        }
        // The comparison is exact, so "lista" loads no values. The items keep the query's order,
        // by text and then by value.
        if (c.TipoControle == QLatin1String("Lista")) {
            const Linhas ls(conexao.Query(SqlSlista, Params({{"arquivo", t.NomeTabela}, {"campo", c.Campo}})));
            const int texto = ls.Coluna(QStringLiteral("texto")), valor = ls.Coluna(QStringLiteral("valor"));
            c.ValoresLista.resize(ls.Quantidade());
            for (std::size_t j = 0; j < ls.Quantidade(); ++j)
                c.ValoresLista[j] = TSListaLookup{ls.Texto(j, texto), ls.Texto(j, valor)};
        }
    }
}

} // namespace

QString VersaoDicionario(TSqlConnection& Conexao)
{
    const TSqlResult r = Conexao.Query(QStringLiteral("select versao from SISTEMA"));
    // Only the first row counts. No row, or a null value, gives an empty version, which the caller
    // still accepts as a cache name.
    if (r.Rows.empty() || r.Rows.front().empty())
        return QString();
    const Variant& v = r.Rows.front().front();
    return v.IsNullOrEmpty() ? QString() : v.AsString();
}

// Reads the whole dictionary with nested queries: one for the tables, one for the fields of each
// table, and one more per parent link, lookup field and list field. Three tables, one with a
// parent and no lookups or lists, take 1 + 3 + 1 = 5 queries. An exception leaves CamposLookup
// partly filled, so callers should pass a vector they can discard, as CarregarTabelasSistema does.
TArrayOfTabela LeDicionarioDoBanco(TSqlConnection& Conexao, std::vector<TCampoLookupGeral>& CamposLookup)
{
    CamposLookup.clear();
    const Linhas arq(Conexao.Query(SqlSarquivo));
    const int nome = arq.Coluna(QStringLiteral("nome_arquivo")), versao = arq.Coluna(QStringLiteral("versao")),
              pesquisa = arq.Coluna(QStringLiteral("pesquisa_avancada")), pai = arq.Coluna(QStringLiteral("arquivo_pai")),
              sincronizar = arq.Coluna(QStringLiteral("sincronizar")),
              campoSinc = arq.Coluna(QStringLiteral("campo_config_sincronismo")),
              agendamento = arq.Coluna(QStringLiteral("Permite_Agendamento")),
              modulo = arq.Coluna(QStringLiteral("COD_MODULO")), descricao = arq.Coluna(QStringLiteral("Descricao_Tabela"));

    TArrayOfTabela tabelas(arq.Quantidade());
    for (std::size_t i = 0; i < arq.Quantidade(); ++i) {
        TSTabela& t = tabelas[i];
        t.NomeTabela = arq.Texto(i, nome);
        t.Versao = arq.Inteiro(i, versao);
        t.PesquisaAvancada = arq.Booleano(i, pesquisa);
        t.TabelaPai = arq.Texto(i, pai);
        t.Sincronizar = arq.Booleano(i, sincronizar);
        t.CampoConfigSincronismo = arq.Texto(i, campoSinc);
        t.PermiteAgendamento = arq.Booleano(i, agendamento);
        t.COD_MODULO = arq.Texto(i, modulo);
        t.Descricao_Tabela = arq.Texto(i, descricao);

        // Relations are keyed by the parent and child pair, so both names must be read before this
        // point.
        if (!t.TabelaPai.trimmed().isEmpty()) {
            const Linhas rel(Conexao.Query(SqlRelacionaPai, Params({{"arquivo_pai", t.TabelaPai}, {"ARQUIVO_FILHO", t.NomeTabela}})));
            const int campoPai = rel.Coluna(QStringLiteral("CAMPO_PAI")), campoFilho = rel.Coluna(QStringLiteral("CAMPO_FILHO"));
            t.RelacionamentoTabelaPai.resize(rel.Quantidade());
            for (std::size_t j = 0; j < rel.Quantidade(); ++j)
                t.RelacionamentoTabelaPai[j] = TSRelacionaTabelaPai{rel.Texto(j, campoPai), rel.Texto(j, campoFilho)};
        }
        LeCampos(Conexao, t, CamposLookup);
    }
    return tabelas;
}

// Rebuilds the lookup list in a single query for when the tables came from the cache file, which
// doesn't store that list. The flag is filtered in the SQL, so the rows need no further check
// here.
std::vector<TCampoLookupGeral> LeCamposLookupGeral(TSqlConnection& Conexao)
{
    const Linhas l(Conexao.Query(
        QStringLiteral("select lookup_arquivo, lookup_cp_retorno, atualiza_lookup from  satrib where (atualiza_lookup = 1) "
                       "and (coalesce(LOOKUP_ARQUIVO, '') <> '') and (coalesce(LOOKUP_cp_retorno, '') <> '')")));
    const int arquivo = l.Coluna(QStringLiteral("lookup_arquivo")), retorno = l.Coluna(QStringLiteral("lookup_cp_retorno"));
    std::vector<TCampoLookupGeral> r(l.Quantidade());
    for (std::size_t i = 0; i < l.Quantidade(); ++i)
        r[i] = TCampoLookupGeral{l.Texto(i, arquivo), l.Texto(i, retorno)};
    return r;
}
