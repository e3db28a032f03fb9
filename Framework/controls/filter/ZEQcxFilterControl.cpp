/*
 * Builds one SQL statement from the conditions a user sets up over a main table and its dictionary
 * relatives, and runs it on the dataset given to SetDataSet. That call comes first: it fixes the
 * table, keys, select lists, joins and saved-filter section that the later methods read. From then
 * on the conditions live in the editor alone; CondicaoSql turns them into text, CommandText wraps
 * that in a select or a count, and AplicaFiltro reopens the dataset with it. Saved filters are
 * rows of TINI, and each method that changes them reopens FTBVisoes afterwards.
 */
#include "Framework/controls/filter/ZEQcxFilterControl.h"

#include "Framework/controls/filter/FiltroEditor.h"
#include "Framework/controls/filter/FiltroSql.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlTransaction.h"
#include "platform/ui/grid/GridView.h"

#include <QSet>
#include <QVBoxLayout>

namespace {

// A saved filter's section starts with one of these two prefixes, and that prefix alone tells an
// ordinary filter from the default one. Making a filter the default therefore means moving its row
// to the other section.
const QString kSessaoPesquisa = QStringLiteral("PESQUISA;");
const QString kSessaoPadrao = QStringLiteral("PESQPADRAO;");

// Values reach the statements as bound string parameters, so quotes inside a filter or table name
// need no escaping.
TSqlParam Texto(const QString& nome, const QString& valor)
{
    return TSqlParam{nome, Variant(valor), ftString};
}

// A prefix for LIKE that matches only itself: the wildcard characters stand for themselves.
QString PrefixoLiteral(const QString& texto)
{
    QString out;
    for (const QChar ch : texto) {
        // For table NF_ITEM the key prefix "NF_ITEM;" becomes "NF\_ITEM;%". Unescaped, the
        // underscore would match any character and also bring in the keys of a table called
        // NFXITEM. A statement using this pattern must declare the backslash with an escape
        // clause.
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('[') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch;
    }
    return out + QLatin1Char('%');
}


} // namespace

TZEQcxFilterControl::TZEQcxFilterControl(TComponent* AOwner, QWidget* parent) : QWidget(parent), TComponent(AOwner)
{
    editor_ = new TFiltroEditor(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
}

// Only the view and data source that SetDataSet created are deleted here. Both pointers stay null
// when a view was handed in through SetLinkComponent, and that view and FDataSet are left to their
// owners.
TZEQcxFilterControl::~TZEQcxFilterControl()
{
    FCamposVisiveis.clear();
    FListaSelect.clear();
    listas_.clear();
    // The view and its data source go before the tables they read.
    delete xLinkComponent;
    delete xLinkDataSource;
}

// The connection is the dataset's own, so it is null until SetDataSet has run. The methods that
// can be called earlier test for that.
TQORConnection* TZEQcxFilterControl::Conexao() const
{
    return FDataSet ? FDataSet->Connection() : nullptr;
}

bool TZEQcxFilterControl::SqlServer() const
{
    TQORConnection* c = Conexao();
    return c && DialectFor(c->SqlConnection().Engine()).IsSqlServer();
}

// ---- Setting the dataset ----

void TZEQcxFilterControl::SetDataSet(TTB* Value)
{
    // Assigned before the checks because Conexao() and all the queries below go through FDataSet.
    FDataSet = Value;
    if (!Value || Value->TabelaSemDB().trimmed().isEmpty()) {
        MsgInfo(QString::fromUtf8("Tabela principal não encontrada."), 396, 860);
        return;
    }
    // A dataset that brings no connection gets the application-wide one; a connection already set
    // is kept.
    if (!Value->Connection() && XConexao)
        Value->SetConnection(XConexao);
    if (!Conexao())
        throw Exception(QString::fromUtf8("Connection não definido para ") + Value->Name());
    // The name and the primary index have to be read now, since the table name is blanked further
    // down.
    FTabela = Value->TabelaSemDB();
    FCamposChave = Value->IndicePrimario();
    QStringList chaves;
    // The key names go into the statement as plain text, so only names that pass NomeSeguro are
    // used. An index "NUM;SERIE" on PEDIDO gives "PEDIDO.NUM, PEDIDO.SERIE". The keys carry no
    // alias, which lets RegistroPosicionado find them later by their bare names.
    for (const QString& k : FCamposChave.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (FiltroSql::NomeSeguro(k.trimmed()))
            chaves << FTabela + QLatin1Char('.') + k.trimmed();
    FListaSelect = chaves.join(QStringLiteral(", "));
    FListaSelectTabelaPrincipal = FListaSelect;

    // With company 3 and user 17 the section is "3;17" when tempresa asks for synchronised users,
    // otherwise "17". It is worked out only here, so a company set afterwards does not change
    // which saved filters are seen.
    FSessaoVisao = FCodEmpresa > 0 && UsuarioSincronizado()
                       ? QStringLiteral("%1;%2").arg(FCodEmpresa).arg(XCodUsuario)
                       : QString::number(XCodUsuario);
    temCodEmpresa_ = TemCodEmpresa();
    // Needs FTabela and FSessaoVisao, both of which take part in the search for the saved rows.
    AbreVisoes();

    // From here on the table only runs the statements it is given.
    Value->Close();
    Value->SetTableName(QString());
    Value->SetProp_IgnoraDoBeforeOpen(true);
    Value->SetProp_IgnoraQueryOnBeforeOpen(true);
    // Definitions left over from the named table would not fit the aliased columns of the new
    // select.
    Value->FieldDefs().Clear();
    FCamposVisiveis.clear();

    // Appends to the two select lists, so it must come after they were started with the keys and
    // after the old field list was emptied.
    CarregaCampos();

    // The control makes its own hidden view once, and only if none was linked. A later call finds
    // FCamposGrid set and keeps using that view.
    if (!FCamposGrid) {
        xLinkDataSource = new TDS;
        xLinkDataSource->SetDataSet(Value);
        xLinkComponent = new TGridView;
        xLinkComponent->hide();
        xLinkComponent->SetDataSource(xLinkDataSource);
        FCamposGrid = xLinkComponent;
    }
    // The conditions only become SQL; the view does not filter its rows with them.
    FCamposGrid->Model()->Filter().SetActive(false);

    // MontaRelacionamento only appends; without this a second dataset would inherit the joins of
    // the first.
    FRelacionamento.clear();
    MontaRelacionamento();

    // The impossible condition makes the dataset open with its full set of fields and no rows, so
    // nothing is fetched before the user applies a filter.
    Value->DataSet()->SetCommandText(QStringLiteral("select ") + FListaSelect + QStringLiteral(" from ") + FTabela +
                                     QLatin1Char(' ') + FRelacionamento + QStringLiteral(" where 1=2"));
    Value->Open();

    CriaColunas();
}

bool TZEQcxFilterControl::TemCodEmpresa()
{
    // Asks the dictionary whether the main table has the company column. CondicaoSql relies on the
    // answer, because restricting a table without that column would make the statement fail.
    const TSqlResult r = Conexao()->SqlConnection().Query(
        QStringLiteral("select count(*) from satrib where arquivo = :pArquivo and upper(nome) = 'COD_EMPRESA'"),
        {Texto(QStringLiteral("pArquivo"), FTabela)});
    return !r.Rows.empty() && r.Rows.front().front().AsInt64() > 0;
}

// The main table's fields, then each table's children, each table once (the dictionary
// may link tables in a circle).
void TZEQcxFilterControl::CarregaCampos()
{
    TSqlConnection& sql = Conexao()->SqlConnection();
    // Shared by all levels of the recursion, in upper case, so a circular link ends at the first
    // table already seen whatever case the dictionary uses.
    QSet<QString> visitadas;
    // The outer join keeps a table that has no visible field: it comes back as one row with a null
    // field name. That row adds no field but still leads on to the table's children.
    const QString select = QStringLiteral(
        "select satrib.arquivo, sarquivo.descricao_tabela, satrib.nome, satrib.discriminacao, satrib.tipo, "
        "satrib.tipo_controle, satrib.propriedade_controle, sarquivo.nome_arquivo from sarquivo left outer join satrib "
        "on satrib.arquivo = sarquivo.nome_arquivo and satrib.pesquisa_visivel = 1 ");
    // Sorting by table keeps the rows of one table together, which the change-of-table test in the
    // loop depends on. Within a table the principal fields come first, then the search sequence.
    const QString ordem = QStringLiteral(
        " and sarquivo.pesquisa_avancada = 1 order by sarquivo.descricao_tabela, sarquivo.nome_arquivo, satrib.principal desc, "
        "satrib.sequencia_pesquisa");
    std::function<void(const QString&, const QString&)> carrega = [&](const QString& condicao, const QString& valor) {
        const TSqlResult r = sql.Query(select + condicao + ordem, {Texto(QStringLiteral("pArquivo"), valor)});
        QString anterior;
        const auto filhos = [&](const QString& tabela) {
            if (!tabela.isEmpty())
                carrega(QStringLiteral("where sarquivo.arquivo_pai = :pArquivo"), tabela);
        };
        for (const std::vector<Variant>& linha : r.Rows) {
            const QString tabela = linha.at(7).AsString().trimmed();
            // A new table name means the previous table is complete, so its children are loaded
            // before this one begins. The result is depth first: parent fields, the fields of its
            // descendants, then the next sibling.
            if (tabela != anterior) {
                filhos(anterior);
                anterior.clear();
                // With anterior cleared, the remaining rows of a repeated table end up here again,
                // and neither its fields nor its children are loaded twice.
                if (visitadas.contains(tabela.toUpper()))
                    continue;
                visitadas.insert(tabela.toUpper());
                anterior = tabela;
            }
            if (anterior.isEmpty())
                continue; // a table reached again
            const QString nome = linha.at(2).AsString().trimmed();
            const QString tipo = linha.at(4).AsString().trimmed();
            if (nome.isEmpty() || tipo == QLatin1String("ftBlob"))
                continue;
            if (!FiltroSql::NomeSeguro(tabela) || !FiltroSql::NomeSeguro(nome))
                continue; // a name that cannot stand in a statement as it is
            // Leaving the field out here is enough to keep it from the select lists, the columns
            // and the editor, since all of them are fed from what this loop adds.
            if (FCampoOculto && FCampoOculto(tabela, nome))
                continue;
            TInfoCampos info;
            info.Descricao = linha.at(1).AsString() + QLatin1Char(':') + linha.at(3).AsString();
            // The table is part of the alias because related tables often share field names:
            // CLIENTE.NOME becomes CLIENTE__NOME and cannot clash with VENDEDOR__NOME.
            info.Nome = tabela + QStringLiteral("__") + nome;
            info.Tipo = tipo;
            info.TipoControle = linha.at(5).AsString().trimmed();
            info.PropControle = linha.at(6).AsString();
            info.Tabela = tabela;
            info.Campo = nome;
            FCamposVisiveis.push_back(info);
            const QString item = tabela + QLatin1Char('.') + nome + QStringLiteral(" as ") + info.Nome;
            FListaSelect += (FListaSelect.isEmpty() ? QString() : QStringLiteral(", ")) + item;
            // Main-table fields go into both lists, so CommandText can pick one without sorting
            // the fields again.
            if (tabela.compare(FTabela, Qt::CaseInsensitive) == 0)
                FListaSelectTabelaPrincipal += (FListaSelectTabelaPrincipal.isEmpty() ? QString() : QStringLiteral(", ")) + item;
        }
        // The last table has no following row to trigger the change of table, so its children are
        // loaded after the loop.
        filhos(anterior);
    };
    carrega(QStringLiteral("where sarquivo.nome_arquivo = :pArquivo"), FTabela);
}

// " left outer join CHILD on CHILD.f = PARENT.f and ...", each child's own children
// after it, each table joined once.
void TZEQcxFilterControl::MontaRelacionamento()
{
    TSqlConnection& sql = Conexao()->SqlConnection();
    // Starting with the main table stops a relation that leads back to it from joining it a second
    // time, which would make its column references ambiguous.
    QSet<QString> unidas{FTabela.toUpper()};
    std::function<void(const QString&)> monta = [&](const QString& pai) {
        const TSqlResult r = sql.Query(
            QStringLiteral("select arquivo_pai, campo_pai, arquivo_filho, campo_filho from sarq_relaciona_pai "
                           "where arquivo_pai = :pArquivo order by arquivo_filho"),
            {Texto(QStringLiteral("pArquivo"), pai)});
        QString anterior;
        bool pular = false;
        for (const std::vector<Variant>& linha : r.Rows) {
            const QString campoPai = linha.at(1).AsString().trimmed();
            const QString filho = linha.at(2).AsString().trimmed();
            const QString campoFilho = linha.at(3).AsString().trimmed();
            // Several rows for one child are the parts of a composite key. Two rows for ITEM under
            // PEDIDO give " left outer join ITEM on ITEM.NUM = PEDIDO.NUM and ITEM.SERIE =
            // PEDIDO.SERIE"; the order by keeps those rows adjacent.
            if (filho != anterior) {
                // The finished child's own joins must be written before the next join starts,
                // since every level appends to the same string. Done later, they would land in the
                // middle of an "on" clause.
                if (!anterior.isEmpty() && !pular)
                    monta(anterior);
                anterior = filho;
                // A skipped child is not descended into either, so tables below it are joined only
                // if another path reaches them.
                pular = unidas.contains(filho.toUpper()) || !FiltroSql::NomeSeguro(filho);
                if (!pular) {
                    unidas.insert(filho.toUpper());
                    FRelacionamento += QStringLiteral(" left outer join ") + filho + QStringLiteral(" on ");
                }
            } else if (!pular) {
                FRelacionamento += QStringLiteral(" and ");
            }
            if (pular)
                continue;
            // The join text has already been started, so a bad field name cannot just be passed
            // over: the clause would be left broken or would match too many rows. The exception
            // ends the preparation instead.
            if (!FiltroSql::NomeSeguro(campoPai) || !FiltroSql::NomeSeguro(campoFilho))
                throw EArgumentException(QString::fromUtf8("Relacionamento inválido no dicionário: %1").arg(filho));
            FRelacionamento += filho + QLatin1Char('.') + campoFilho + QStringLiteral(" = ") + pai + QLatin1Char('.') + campoPai;
        }
        if (!anterior.isEmpty() && !pular)
            monta(anterior);
    };
    monta(FTabela);
}

void TZEQcxFilterControl::CriaColunas()
{
    TGridDataModel* modelo = FCamposGrid->Model();
    // The same view is reused for each dataset, so the columns of the previous one have to go
    // first.
    modelo->ClearColumns();
    std::vector<TFiltroCampo> campos;
    TSqlConnection& sql = Conexao()->SqlConnection();
    for (const TInfoCampos& info : FCamposVisiveis) {
        TFiltroCampo campo;
        campo.Info = info;
        TGridColumn* coluna = modelo->CreateColumn(info.Nome);
        coluna->SetName(info.Nome);
        coluna->SetCaption(info.Descricao);
        if (info.TipoControle == QLatin1String("CheckBox")) {
            // The settings hold the checked value, then the unchecked one: "S;N" stores S for Sim
            // and N for Não. A missing part gives an empty string rather than an error.
            const QStringList partes = info.PropControle.split(QLatin1Char(';'));
            campo.Marcado = partes.value(0);
            campo.Desmarcado = partes.value(1);
            coluna->SetKind(gkCheck);
            coluna->Properties().CheckedValue = Variant(campo.Marcado);
            coluna->Properties().UncheckedValue = Variant(campo.Desmarcado);
            coluna->Properties().DisplayChecked = QStringLiteral("Sim");
            coluna->Properties().DisplayUnchecked = QString::fromUtf8("Não");
        } else if (info.TipoControle == QLatin1String("Lista")) {
            // One query per list field. The text is what the user sees, and the value beside it is
            // what the item stands for.
            const TSqlResult r = sql.Query(QStringLiteral("select texto, valor from slista_controle where arquivo = :pArquivo "
                                                          "and campo = :pCampo order by texto, valor"),
                                           {Texto(QStringLiteral("pArquivo"), info.Tabela), Texto(QStringLiteral("pCampo"), info.Campo)});
            for (const std::vector<Variant>& linha : r.Rows)
                campo.Itens.push_back(TGridComboItem{linha.at(0).AsString(), Variant(linha.at(1).AsString())});
            coluna->SetKind(gkLookupCombo);
            coluna->Properties().Items = campo.Itens;
        }
        modelo->ColumnChanged(coluna);
        // Moved only after the column has taken its copy of the items; the editor receives the
        // same fields in the same order as the view's columns.
        campos.push_back(std::move(campo));
    }
    editor_->SetCampos(std::move(campos));
}

// ---- The statement ----

QString TZEQcxFilterControl::CondicaoSql()
{
    // Empty joins mean either that none were built or that the table has no relations. In the
    // second case the dictionary is read again and the string simply stays empty.
    if (FRelacionamento.isEmpty() && Conexao())
        MontaRelacionamento();
    // Without a connection the text is still produced, in the Firebird dialect.
    const TSqlEngine engine = Conexao() ? Conexao()->SqlConnection().Engine() : TSqlEngine::Firebird;
    QString condicao = FiltroSql::Condicao(Criteria(), FCamposVisiveis, engine);
    if (FCodEmpresa > 0 && temCodEmpresa_) {
        // The user's conditions in parentheses: an "or" among them must not escape the company.
        const QString empresa = FTabela + QStringLiteral(".cod_empresa = ") + QString::number(FCodEmpresa);
        // For company 3 and the conditions A = 1 or B = 2 this gives "PEDIDO.cod_empresa = 3 and
        // (A = 1 or B = 2)". With no conditions the company test stands alone, as empty
        // parentheses would be invalid SQL.
        condicao = condicao.isEmpty() ? empresa : empresa + QStringLiteral(" and (") + condicao + QLatin1Char(')');
    }
    return condicao;
}

QString TZEQcxFilterControl::CommandText()
{
    const QString condicao = CondicaoSql();
    const QString where = condicao.isEmpty() ? QString() : QStringLiteral(" where ") + condicao;
    // The four results share the same source and condition, so a count and the matching select see
    // the same joined rows.
    const QString origem = QStringLiteral(" from ") + FTabela + QLatin1Char(' ') + FRelacionamento + where;
    switch (FCamposRetorno) {
    case crTodosCamposTodasTabelas:
    case crCamposTabelaPrincipal: {
        // DISTINCT cannot compare memo columns on every server; without them rows are
        // unique through the keys anyway when only the main table is read.
        bool longo = false;
        // Only fields that will be selected count: a memo in a child table does not stop the
        // distinct when just the main table's fields are returned.
        for (const TInfoCampos& c : FCamposVisiveis)
            if (FiltroSql::TipoLongo(c.Tipo) &&
                (FCamposRetorno == crTodosCamposTodasTabelas || c.Tabela.compare(FTabela, Qt::CaseInsensitive) == 0))
                longo = true;
        const QString lista = FCamposRetorno == crTodosCamposTodasTabelas ? FListaSelect : FListaSelectTabelaPrincipal;
        return (longo ? QStringLiteral("select ") : QStringLiteral("select distinct ")) + lista + origem;
    }
    case crTotalRegistroTodasTabelas:
        // An order joined to three items counts as three here and as one in the next case.
        return QStringLiteral("select count(*) as total") + origem;
    case crTotalRegistroTabelaPrincipal: {
        // The main table's records, not the joined rows.
        QStringList chaves;
        for (const QString& k : FCamposChave.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            chaves << FTabela + QLatin1Char('.') + k.trimmed();
        // The distinct keys are counted from a derived table, which SQL Server requires to have a
        // name.
        return QStringLiteral("select count(*) as total from (select distinct ") + chaves.join(QStringLiteral(", ")) + origem +
               QStringLiteral(") registros");
    }
    }
    // Reached only with a value outside the enumeration.
    return QString();
}

void TZEQcxFilterControl::AplicaFiltro()
{
    if (!FDataSet)
        return;
    try {
        // The view's filter receives the same tree of conditions that the statement is built from.
        if (FCamposGrid)
            FCamposGrid->Model()->Filter().Root() = Criteria().Root();
        // The dataset is closed before its statement is replaced and then opened again, so the new
        // text takes effect.
        FDataSet->Close();
        FDataSet->DataSet()->SetCommandText(CommandText());
        FDataSet->Open();
    } catch (const Exception& e) {
        FDataSet->Close();
        // Recognises SQL Server's out-of-range date error by its Portuguese wording. The same
        // error in another server language gets the general message below.
        if (e.Message().contains(QString::fromUtf8(
                "conversão de um tipo de dados varchar em um tipo de dados datetime resultou em um valor fora do intervalo")))
            MsgInfo(QStringLiteral("Verifique as datas informadas no filtro."), 396, 860);
        else
            MsgInfo(QStringLiteral("Erro ao executar o filtro: ") + QLatin1Char('\r') + e.Message(), 396, 860);
    }
}

QString TZEQcxFilterControl::RegistroPosicionado()
{
    QStringList partes;
    if (FDataSet && FDataSet->Active() && !FDataSet->IsEmpty()) {
        const TSqlEngine engine = Conexao() ? Conexao()->SqlConnection().Engine() : TSqlEngine::Firebird;
        // Field by field: a key value holding ";" stays whole.
        for (const QString& chave : FCamposChave.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The key is taken apart like an index text: "NUM;SERIE" on a record holding 10 and A
            // gives "PEDIDO.NUM = '10' and PEDIDO.SERIE = 'A'". A field that is absent or blank
            // adds no term.
            const QString k = chave.trimmed();
            TField* f = FDataSet->FindField(k);
            if (!f)
                continue;
            const Variant v = f->Value();
            if (v.IsNullOrEmpty() || v.AsString().trimmed().isEmpty())
                continue;
            QString literal;
            // Date literals differ between servers, so the dialect writes them; other values go in
            // as quoted text.
            if (v.Kind() == VariantKind::DateTime)
                literal = DialectFor(engine).DateTimeLiteral(v.AsDateTime());
            else
                literal = TSqlDialect::QuotedString(v.AsString());
            partes << FTabela + QLatin1Char('.') + k + QStringLiteral(" = ") + literal;
        }
    }
    // With no current record or no usable key the condition matches nothing, so a caller can put
    // it after "where" without testing for an empty string.
    return partes.isEmpty() ? QStringLiteral("1=2") : partes.join(QStringLiteral(" and "));
}

// ---- Saved filters ----

bool TZEQcxFilterControl::UsuarioSincronizado()
{
    // A missing connection, row or value counts as not synchronised.
    TQORConnection* c = Conexao();
    if (!c)
        return false;
    const TSqlResult r = c->SqlConnection().Query(QStringLiteral("select manter_sinc_usuario from tempresa where codigo = 1"));
    return !r.Rows.empty() && !r.Rows.front().front().IsNullOrEmpty() && r.Rows.front().front().AsInteger() == 1;
}

// The user's saved filters of the table: exact sections, and keys beginning with the
// table's name and ";" as plain text.
void TZEQcxFilterControl::AbreVisoes()
{
    // Created once and reopened afterwards with the current connection, section and table. Its
    // statement and parameters also serve as the model for ListaVisoes.
    if (!FTBVisoes) {
        FTBVisoes = new TTB(this);
        FTBVisoes->SetName(QStringLiteral("FTBVisoes"));
        FTBVisoes->SetProp_IgnoraDoBeforeOpen(true);
        FTBVisoes->SetProp_IgnoraQueryOnBeforeOpen(true);
    }
    FTBVisoes->Close();
    FTBVisoes->SetConnection(Conexao());
    FTBVisoes->DataSet()->SetCommandText(
        QStringLiteral("select SESSAO, CHAVE from TINI where SESSAO in (:pPesquisa, :pPadrao) and CHAVE like :pPrefixo "
                       "escape '\\' order by CHAVE"));
    FTBVisoes->DataSet()->ParamByName(QStringLiteral("pPesquisa")).SetAsString(kSessaoPesquisa + FSessaoVisao);
    FTBVisoes->DataSet()->ParamByName(QStringLiteral("pPadrao")).SetAsString(kSessaoPadrao + FSessaoVisao);
    FTBVisoes->DataSet()->ParamByName(QStringLiteral("pPrefixo")).SetAsString(PrefixoLiteral(FTabela + QLatin1Char(';')));
    FTBVisoes->Open();
}

void TZEQcxFilterControl::SalvaVisao(const QString& pNomeVisao)
{
    TQORConnection* c = Conexao();
    if (!c)
        return;
    const QString chave = FTabela + QLatin1Char(';') + pNomeVisao;
    const QString texto = Criteria().ToText();
    // Both statements succeed or fail together. Were the old default row left behind,
    // CarregaVisao, which looks in the default section first, would go on loading the outdated
    // text. The connection is handed to GravaValorTINI so that its write uses the one running the
    // transaction.
    RunInOwnTransaction(c->SqlConnection(), [&] {
        // Saved again, a filter is an ordinary one (no longer the default).
        c->SqlConnection().Execute(QStringLiteral("delete from TINI where SESSAO = :pPadrao and CHAVE = :pChave"),
                                   {Texto(QStringLiteral("pPadrao"), kSessaoPadrao + FSessaoVisao), Texto(QStringLiteral("pChave"), chave)});
        GravaValorTINI(kSessaoPesquisa + FSessaoVisao, chave, texto, c);
    });
    // Refreshes only FTBVisoes; tables already given out by ListaVisoes keep the rows they were
    // opened with.
    AbreVisoes();
}

bool TZEQcxFilterControl::CarregaVisao(const QString& pNomeVisao)
{
    // Loading changes the conditions only; the rows stay as they are until AplicaFiltro runs.
    if (pNomeVisao.trimmed().isEmpty()) {
        Clear();
        return true;
    }
    TQORConnection* c = Conexao();
    if (!c)
        return false;
    const QString chave = FTabela + QLatin1Char(';') + pNomeVisao;
    // The default section is searched first, then the ordinary one. A name found in neither gives
    // false without a message and leaves the current conditions alone.
    for (const QString& sessao : {kSessaoPadrao + FSessaoVisao, kSessaoPesquisa + FSessaoVisao}) {
        // The count tells a missing filter from one stored with an empty text, which LeValorTINI's
        // empty default could not.
        const TSqlResult r = c->SqlConnection().Query(
            QStringLiteral("select count(*) from TINI where SESSAO = :pSessao and CHAVE = :pChave"),
            {Texto(QStringLiteral("pSessao"), sessao), Texto(QStringLiteral("pChave"), chave)});
        if (r.Rows.empty() || r.Rows.front().front().AsInt64() == 0)
            continue;
        const QString texto = LeValorTINI(sessao, chave, QString(), c);
        try {
            SetCriteria(TGridFilterCriteria::FromText(texto));
        } catch (const EConvertError&) {
            // Stored by something else or damaged: nothing of it is kept.
            Clear();
            MsgInfo(QString::fromUtf8("O filtro \"%1\" está danificado e não foi carregado.").arg(pNomeVisao), 396, 860);
            return false;
        }
        return true;
    }
    return false;
}

void TZEQcxFilterControl::ExcluirVisao(const QString& pNomeVisao)
{
    TQORConnection* c = Conexao();
    if (!c)
        return;
    // Covers both sections, so the caller need not know whether the filter was the default.
    c->SqlConnection().Execute(
        QStringLiteral("delete from TINI where SESSAO in (:pPesquisa, :pPadrao) and CHAVE = :pChave"),
        {Texto(QStringLiteral("pPesquisa"), kSessaoPesquisa + FSessaoVisao), Texto(QStringLiteral("pPadrao"), kSessaoPadrao + FSessaoVisao),
         Texto(QStringLiteral("pChave"), FTabela + QLatin1Char(';') + pNomeVisao)});
    AbreVisoes();
}

void TZEQcxFilterControl::DefinirPadrao(const QString& pNomeVisao)
{
    TQORConnection* c = Conexao();
    if (!c)
        return;
    TSqlConnection& sql = c->SqlConnection();
    const TSqlParam pesquisa = Texto(QStringLiteral("pPesquisa"), kSessaoPesquisa + FSessaoVisao);
    const TSqlParam padrao = Texto(QStringLiteral("pPadrao"), kSessaoPadrao + FSessaoVisao);
    // First every default of this table goes back to the ordinary section, then the named filter
    // moves to the default one. With A as default and B chosen, A and B are both ordinary after
    // the first update and only B is default after the second. In the reverse order B would be
    // demoted again at once. A name that does not exist leaves the table without a default.
    RunInOwnTransaction(sql, [&] {
        sql.Execute(QStringLiteral("update TINI set SESSAO = :pPesquisa where SESSAO = :pPadrao and CHAVE like :pPrefixo escape '\\'"),
                    {pesquisa, padrao, Texto(QStringLiteral("pPrefixo"), PrefixoLiteral(FTabela + QLatin1Char(';')))});
        sql.Execute(QStringLiteral("update TINI set SESSAO = :pPadrao where SESSAO = :pPesquisa and CHAVE = :pChave"),
                    {padrao, pesquisa, Texto(QStringLiteral("pChave"), FTabela + QLatin1Char(';') + pNomeVisao)});
    });
    AbreVisoes();
}

TTB* TZEQcxFilterControl::ListaVisoes()
{
    // Null until SetDataSet has opened the saved filters.
    if (!FTBVisoes)
        return nullptr;
    auto lista = std::make_unique<TTB>();
    lista->SetProp_IgnoraDoBeforeOpen(true);
    lista->SetProp_IgnoraQueryOnBeforeOpen(true);
    lista->SetConnection(Conexao());
    lista->DataSet()->SetCommandText(FTBVisoes->DataSet()->CommandText());
    // Repeats the current search in a separate table, so moving through the returned rows does not
    // disturb FTBVisoes.
    for (int i = 0; i < FTBVisoes->DataSet()->ParamCount(); ++i) {
        const TParam& p = FTBVisoes->DataSet()->Params()[i];
        lista->DataSet()->ParamByName(p.Name()).SetAsString(p.AsString());
    }
    lista->Open();
    // The control keeps ownership until it is destroyed, so the caller must not delete the result.
    // Growing the vector moves only the smart pointers, and tables returned earlier stay valid.
    // Each call adds another one.
    listas_.push_back(std::move(lista));
    return listas_.back().get();
}

// ---- The conditions ----

TGridFilterCriteria TZEQcxFilterControl::Criteria() const
{
    // The editor is the only holder of the conditions, so what the user changes on screen is in
    // the next statement without any copying.
    return editor_->Criteria();
}

void TZEQcxFilterControl::SetCriteria(const TGridFilterCriteria& criteria)
{
    editor_->SetCriteria(criteria);
}

void TZEQcxFilterControl::Clear()
{
    editor_->Clear();
}

void TZEQcxFilterControl::FocaPrimeiraCondicao()
{
    editor_->FocaPrimeiraCondicao();
}
