// TTB: child tables read as nested datasets, and tables bound to a master's nested field.
#include "Framework/data/TB.h"
#include "Framework/data/TBAninhado.h"

#include "Framework/data/DicionarioDados.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>

#include <map>

namespace {

// Reads child tables as datasets nested in fields of their parent, and lets another table object
// show such a field as its own records. On the master's side a tree of parameterised queries is
// built from the dictionary, walked record by record, and the rows collected are handed to the
// fields carrying this prefix. On the bound side the table loads the packet its field holds, shows
// the rows whose link columns match the master's current record, and can store its edits back in
// the field. InternalOpen chooses between these paths and the ordinary open.
const QString kPrefixo = QStringLiteral("cst_");

// The pointer leads into XTabelasSistema itself, so it holds only while that list is unchanged; an
// unknown name gives null.
const TSTabela* TabelaDoDicionario(const QString& Nome)
{
    for (const TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare(Nome, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Picks the parameter type from the child's column, since the value is compared with that column.
// ftCurrency gives ftFloat, for example, while a type not listed here, or a column missing from
// the dictionary, binds as ftInteger. Type names are compared exactly, column names without regard
// to case.
TFieldType TipoParametro(const TSTabela& Filho, const QString& CampoFilho)
{
    for (const TSatrib& c : Filho.Campos) {
        if (c.Campo.compare(CampoFilho, Qt::CaseInsensitive) != 0)
            continue;
        const QString& t = c.Tipo;
        if (t == QLatin1String("ftDate") || t == QLatin1String("ftDateTime"))
            return ftDateTime;
        static const QStringList reais = {"ftFloat", "ftCurrency", "ftSistemaFloatVlUnitario", "ftSistemaFloatPercentual",
                                          "ftSistemaFloatQuantidade", "ftSistemaFatorConversao", "ftSistemaFloatDecimal4"};
        if (reais.contains(t))
            return ftFloat;
        if (t == QLatin1String("ftString"))
            return ftString;
        return ftInteger;
    }
    return ftInteger;
}

void Libera(std::vector<TConsultaFilha>& Consultas)
{
    for (TConsultaFilha& c : Consultas) {
        // Deeper levels go first, because their Fonte points at this level's Consulta. Within a
        // level the reader goes before the query it reads, and the query before the source it
        // takes its parameters from.
        Libera(c.Filhos);
        delete c.Leitor;
        delete c.Consulta;
        delete c.Fonte;
    }
    Consultas.clear();
}

using TDadosFilhos = std::map<QString, std::shared_ptr<TNestedData>>;

void Junta(TNestedData& Destino, TDataPacket&& Pacote)
{
    // The first packet supplies the columns, even when it has no rows; later packets add rows
    // alone and must have the same column layout.
    if (Destino.Packet.FieldDefs.Count() == 0)
        Destino.Packet.FieldDefs = Pacote.FieldDefs;
    for (TRecord& r : Pacote.Rows)
        Destino.Packet.Rows.push_back(std::move(r));
}

// The records of one more parent record, at every level below it.
void Junta(TDadosFilhos& Destino, TDadosFilhos&& Origem)
{
    for (auto& [nome, d] : Origem) {
        // A table name not met before gets a fresh node, so both sides need not hold the same
        // children.
        auto& no = Destino[nome];
        if (!no)
            no = std::make_shared<TNestedData>();
        Junta(*no, std::move(d->Packet));
        Junta(no->Children, std::move(d->Children));
    }
}

// The child rows of every record of Pai, read while Pai stands on each in turn.
TDadosFilhos LeFilhos(TDataSet* Pai, std::vector<TConsultaFilha>& Consultas)
{
    TDadosFilhos dados;
    // Nodes are made before the early return, so a parent without records still yields an empty,
    // non-null set for its direct children.
    for (const TConsultaFilha& c : Consultas)
        dados[c.Filho] = std::make_shared<TNestedData>();
    if (Consultas.empty() || Pai->IsEmpty())
        return dados;
    for (Pai->First(); !Pai->Eof(); Pai->Next()) {
        for (TConsultaFilha& c : Consultas) {
            TNestedData& no = *dados[c.Filho];
            // Closing and reopening makes the query run again with the link values of the record
            // Pai now stands on.
            c.Consulta->Close();
            c.Consulta->Open();
            TRestore fecha([&] { c.Consulta->Close(); });
            Junta(no.Children, LeFilhos(c.Consulta, c.Filhos));
            // Rows of all parent records pile up in one packet: two parents with 3 and 2 children
            // leave 5 rows here. InRange later separates them by link value.
            Junta(no, c.Leitor->GetRecords());
        }
    }
    return dados;
}

} // namespace

// CampoVivo expires with the field, so a destroyed field reads as "not bound" and the stale Campo
// pointer is never returned.
TDataSetField* TTB::CampoAninhado() const
{
    return aninhado_->CampoVivo.expired() ? nullptr : aninhado_->Campo;
}

// Null also when the master is a dataset of another class than TTB.
TTB* TTB::MestreAninhado() const
{
    return CampoAninhado() ? dynamic_cast<TTB*>(DataSetFieldZEQ) : nullptr;
}

// Binds once: without a master or a field name, or with a live binding, it returns at once. A
// named field that is missing or of another kind throws.
void TTB::LigaCampoAninhado()
{
    if (!DataSetFieldZEQ || campoDataSetZEQ_.trimmed().isEmpty() || CampoAninhado())
        return;
    auto* campo = dynamic_cast<TDataSetField*>(DataSetFieldZEQ->FindField(campoDataSetZEQ_));
    if (!campo)
        throw EDatabaseError(QStringLiteral("Field '%1' is not a nested dataset field").arg(campoDataSetZEQ_));
    campo->SetNestedDataSet(this);
    aninhado_->Campo = campo;
    aninhado_->CampoVivo = campo->AliveToken();
    if (tableName_.trimmed().isEmpty())
        tableName_ = campoDataSetZEQ_.mid(kPrefixo.size()).toUpper();
    // Made once and owned by this table, so binding again after the field was destroyed reuses it.
    if (!aninhado_->FonteMestre)
        aninhado_->FonteMestre = new TDS(this);
    aninhado_->FonteMestre->SetDataSet(DataSetFieldZEQ);
    aninhado_->FonteMestre->OnDataChange = [this](TDataSource*, TField* f) {
        // A non-null f means that one field's value changed, not that the master moved, so the
        // range is left alone.
        if (f || !Active() || !CampoAninhado())
            return;
        // Any edit in progress must end before Resync lays out the rows again for the new master
        // record.
        CheckBrowseMode();
        Resync();
        // Another master record starts at its first child; the same one keeps the position.
        const TBookmark mestre = DataSetFieldZEQ->GetBookmark();
        if (mestre != aninhado_->UltimoMestre)
            First();
        aninhado_->UltimoMestre = mestre;
    };
    TDataSet::SetFilter(filter_);
    TDataSet::SetFiltered(filtered_);
    MsgInfo(QStringLiteral("A propriedade filter foi reescrita e não funciona. ver como fazer"));
}

// The tree is rebuilt from nothing at each call. Update and delete statements read no children, so
// for them it stays empty.
void TTB::MontaConsultasFilhas()
{
    Libera(aninhado_->Consultas);
    if (TipoSql != TSSql)
        return;
    // Calls itself for each child found, so the parent links in the dictionary must not form a
    // circle. TabelaPai is compared exactly with an upper-cased name and has to be stored in upper
    // case to match.
    std::function<void(const QString&, TDataSet*, std::vector<TConsultaFilha>&)> cria =
        [&](const QString& Pai, TDataSet* ConsultaPai, std::vector<TConsultaFilha>& Saida) {
            for (const TSTabela& t : XTabelasSistema) {
                if (t.TabelaPai != Pai)
                    continue;
                TConsultaFilha c;
                c.Filho = t.NomeTabela;
                c.Fonte = new TDS(this);
                c.Fonte->SetDataSet(ConsultaPai);
                c.Consulta = new TZEQQuery(this);
                c.Consulta->SetName(kPrefixo + t.NomeTabela);
                c.Consulta->SetConnection(Connection());
                // Parameters bear the names of the parent's fields, and this source fills them
                // from the parent's current record.
                c.Consulta->SetDataSource(c.Fonte);
                c.Leitor = new TDataSetProvider(this);
                c.Leitor->SetDataSet(c.Consulta);
                QString sql = QStringLiteral(" select * from ") + t.NomeTabela + QStringLiteral(" where ");
                for (size_t i = 0; i < t.RelacionamentoTabelaPai.size(); ++i) {
                    if (i > 0)
                        sql += QStringLiteral(" and ");
                    const TSRelacionaTabelaPai& r = t.RelacionamentoTabelaPai[i];
                    // A link from ID_PEDIDO in the child to ID in the parent adds " ID_PEDIDO
                    // =:ID" to the where clause.
                    sql += u' ' + r.CampoFilho + QStringLiteral(" =:") + r.CampoPai;
                }
                c.Consulta->SetCommandText(sql);
                // A failure here is shown to the user, and the query stays in the tree.
                try {
                    for (const TSRelacionaTabelaPai& r : t.RelacionamentoTabelaPai)
                        c.Consulta->ParamByName(r.CampoPai).SetDataType(TipoParametro(t, r.CampoFilho));
                } catch (const Exception&) {
                    DialogService().ShowSystemMessage(ApplicationTitle(),
                                                      QStringLiteral("Erro criando tabela relacionada ") + t.NomeTabela +
                                                          QStringLiteral(" em ") + Name());
                }
                // The grandchildren keep a pointer to the query, which lives on the heap, so
                // moving c into Saida afterwards does not disturb them.
                cria(t.NomeTabela.toUpper(), c.Consulta, c.Filhos);
                Saida.push_back(std::move(c));
            }
        };
    cria(TabelaSemDB().toUpper(), internal_, aninhado_->Consultas);
}

void TTB::CriaCamposAninhados()
{
    // Without fields of its own the table shows the columns it fetches: one field would hide them.
    if (aninhado_->CamposCriados || (!prop_CarregarTabelasFilhos && !CampoAninhado()) || xPosTabela < 0 ||
        FieldCount() == 0)
        return;
    aninhado_->CamposCriados = true;
    for (const TSTabela& t : XTabelasSistema) {
        if (t.TabelaPai != TabelaSemDB() || FindField(kPrefixo + t.NomeTabela))
            continue;
        // Tag -1 is also what CriaCamposDicionario gives its fields before a lookup replaces it.
        auto f = std::make_unique<TDataSetField>();
        f->SetFieldName(kPrefixo + t.NomeTabela);
        f->SetName(kPrefixo + t.NomeTabela);
        f->SetTag(-1);
        f->SetVisible(true);
        AddField(std::move(f));
    }
}

void TTB::InternalOpen()
{
    // A pending packet takes precedence over both nested paths and goes to the ordinary open.
    if (TDataSetField* c = CampoAninhado(); c && !HasPendingPacket()) {
        AbreAninhado(c);
        return;
    }
    if (aninhado_->Consultas.empty() || !prop_CarregarTabelasFilhos || HasPendingPacket()) {
        TClientDataSet::InternalOpen();
        return;
    }
    AbreComFilhos();
}

void TTB::AbreComFilhos()
{
    // The children of each record are read while the internal query stands on it.
    internal_->Open();
    // Closes the internal query on an exception too.
    TRestore fecha([this] { internal_->Close(); });
    TDadosFilhos dados = LeFilhos(internal_, aninhado_->Consultas);
    TClientDataSet::InternalOpen();
    for (auto& [nome, d] : dados)
        if (auto* f = dynamic_cast<TDataSetField*>(FindField(kPrefixo + nome)))
            f->SetNestedData(d);
}

void TTB::AbreAninhado(TDataSetField* Campo)
{
    if (!DataSetFieldZEQ->Active())
        throw EDatabaseError(QStringLiteral("A tabela está fechada: a operação não pode ser feita"));
    std::shared_ptr<TNestedData> d = Campo->NestedData();
    if (!d)
        throw EDatabaseError(QStringLiteral("Field '%1' holds no records: its master reads no child tables")
                                 .arg(Campo->FieldName()));
    FieldDefs() = d->Packet.FieldDefs;
    // The rows are copied because the field keeps its packet for the next open; status and
    // originals carry the change log along.
    LoadRecords(std::vector<TRecord>(d->Packet.Rows), d->Packet.Status, d->Packet.Originals);
    // Deeper levels are shared with the field's data, not copied.
    for (auto& [nome, filhos] : d->Children)
        if (auto* f = dynamic_cast<TDataSetField*>(FindField(kPrefixo + nome)))
            f->SetNestedData(filhos);
    PreencheLigacaoAninhado();
    aninhado_->UltimoMestre = DataSetFieldZEQ->GetBookmark();
    // Comes last, once the link pairs that InRange compares are in place.
    SetRanged(true);
}

// A pair whose column or master field is not found is left out. With no pairs at all, InRange lets
// all rows through while the master has a record.
void TTB::PreencheLigacaoAninhado()
{
    aninhado_->Ligacao.clear();
    const TSTabela* t = TabelaDoDicionario(TabelaSemDB());
    if (!t)
        return;
    for (const TSRelacionaTabelaPai& r : t->RelacionamentoTabelaPai) {
        const int slot = FieldDefs().IndexOf(r.CampoFilho);
        TField* pai = DataSetFieldZEQ->FindField(r.CampoPai);
        if (slot >= 0 && pai)
            aninhado_->Ligacao.push_back({slot, pai, r.CampoFilho});
    }
}

bool TTB::InRange(const TPackedRecord& values) const
{
    if (!CampoAninhado())
        return true;
    // Without a current master record no child row belongs to anything, so none is shown.
    if (!DataSetFieldZEQ->Active() || DataSetFieldZEQ->IsEmpty())
        return false;
    for (const TAninhadoTB::TLigacao& l : aninhado_->Ligacao)
        if (values.Compare(l.Slot, l.CampoPai->Value(), false) != 0)
            return false;
    return true;
}

// The records go back to the field, change log included, so a reopen finds them.
void TTB::GuardaAninhado()
{
    TDataSetField* c = CampoAninhado();
    if (!c || !c->NestedData())
        return;
    // Ends an edit in progress first, so that Data() is taken from a settled record set.
    CheckBrowseMode();
    c->NestedData()->Packet = Data();
}

void TTB::FechaAninhados()
{
    for (int i = 0; i < FieldCount(); ++i)
        if (auto* f = dynamic_cast<TDataSetField*>(Fields(i)))
            if (TDataSet* d = f->NestedDataSet())
                d->Close();
}

// A new child record takes its master's link values.
void TTB::LigaNovoAninhado()
{
    if (!CampoAninhado())
        return;
    for (const TAninhadoTB::TLigacao& l : aninhado_->Ligacao)
        if (TField* f = FindField(l.CampoFilho))
            f->SetValue(l.CampoPai->Value());
}
