// TTB: aggregates and set-wise statements computed by the database on a work table.
#include "Framework/data/TB.h"


// Runs max, min, sum, count, update and delete as SQL on a temporary table object that borrows
// this one's connection, table name, index and master link. A method first asks for that work
// table, then copies onto it the filters its flags call for, sets the field list or the statement
// kind, and opens or executes it. The aggregates read a single value and close again. Update and
// DeleteTB run inside a shared transaction wrapper, which joins a transaction already under way
// instead of starting another.
std::unique_ptr<TTB> TTB::TabelaTrabalho(const QString& WhereAdicional)
{
    auto t = std::make_unique<TTB>();
    t->SetConnection(Connection());
    t->indexFieldNames_ = indexFieldNames_;
    t->SetMasterFields(MasterFields());
    t->TClientDataSet::SetMasterSource(MasterSource());
    t->SetTableName(tableName_);
    t->SetPacketRecords(-1);
    t->ignoraDoBeforeOpen_ = true;
    t->prop_TabelaVaziaPrimeiraExecucao = false;
    t->xIgonarFiltro_ = true;
    t->FFiltro3 = WhereAdicional.trimmed();
    return t;
}

namespace {

// The one value of the work table's single row.
Variant LeUnico(TTB& t, const QString& Coluna)
{
    t.Open();
    // Taken into a local before Close, since the current record is gone afterwards.
    const Variant v = t.FieldByName(Coluna)->Value();
    t.Close();
    return v;
}

} // namespace

// SQL max over no rows gives null, which comes back as 0, so a caller cannot tell an empty set
// from a true maximum of 0.
Variant TTB::Maximo(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros)
{
    auto t = TabelaTrabalho(WhereAdicional);
    t->SetName(Name() + QStringLiteral("_maximo"));
    if (!IgnoraFiltros) {
        t->filter_ = filter_;
        t->filtered_ = filtered_;
        t->prop_Filtro2 = prop_Filtro2;
        // With this flag set the copied filter is switched off, while prop_Filtro2 still applies.
        if (XverificaPesquisa)
            t->filtered_ = false;
    }
    // Spent by this call either way, or a later one would still leave the filter out.
    XverificaPesquisa = false;
    t->camposSlq_ = QStringLiteral("max(") + Campos + QStringLiteral(") as maximo");
    const Variant v = LeUnico(*t, QStringLiteral("maximo"));
    return v.IsNullOrEmpty() ? Variant(0) : v;
}

// Follows Maximo, but neither reads nor clears XverificaPesquisa, so a pending flag survives this
// call.
Variant TTB::Minimo(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros)
{
    auto t = TabelaTrabalho(WhereAdicional);
    if (!IgnoraFiltros) {
        t->filter_ = filter_;
        t->filtered_ = filtered_;
        t->prop_Filtro2 = prop_Filtro2;
    }
    // The alias keeps the word the statement builder looks for to leave the order out.
    t->camposSlq_ = QStringLiteral("min(") + Campos + QStringLiteral(") as maximo ");
    const Variant v = LeUnico(*t, QStringLiteral("maximo"));
    return v.IsNullOrEmpty() ? Variant(0) : v;
}

Variant TTB::Soma(const QString& Campos, const QString& WhereAdicional, bool IgnoraFiltros)
{
    auto t = TabelaTrabalho(WhereAdicional);
    // The flag reads the other way round from Maximo and Minimo: true applies the filters.
    if (IgnoraFiltros) {
        t->filter_ = filter_;
        t->filtered_ = filtered_;
        t->prop_Filtro2 = prop_Filtro2;
    }
    // The company settings go along whatever the filter flag says, so a sum without filters is
    // still limited by them.
    t->prop_AgruparEmpresa = prop_AgruparEmpresa;
    t->empresas_[0] = empresas_[0];
    t->empresas_[1] = empresas_[1];
    t->camposSlq_ = QStringLiteral("sum(") + Campos + QStringLiteral(") as Soma ");
    const Variant v = LeUnico(*t, QStringLiteral("soma"));
    return Variant(v.IsNullOrEmpty() ? 0.0 : v.AsDouble());
}

int TTB::Contar(const QString& WhereAdicional, bool IgnoraFiltro, bool ignoraFiltro2)
{
    auto t = TabelaTrabalho(WhereAdicional);
    if (!IgnoraFiltro)
        t->filter_ = filter_;
    // Copied even when IgnoraFiltro withholds the filter text; that flag governs the text alone.
    t->filtered_ = filtered_;
    if (!ignoraFiltro2)
        t->prop_Filtro2 = prop_Filtro2;
    t->camposSlq_ = QStringLiteral("count(*) as Soma ");
    const Variant v = LeUnico(*t, QStringLiteral("soma"));
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}

void TTB::EmTransacaoPropria(TQORConnection* c, const std::function<void()>& Executa)
{
    if (!c)
        throw Exception(QStringLiteral("Connection não definido"));
    // Remembered before anything starts: a transaction opened by the caller is neither committed
    // nor rolled back here.
    const bool propria = !c->InTransaction();
    if (propria)
        c->StartTransaction();
    try {
        Executa();
    } catch (...) {
        // Asked again because Executa may have ended the transaction itself before it threw.
        if (propria && c->InTransaction())
            c->Rollback();
        throw;
    }
    // With TxAutoCommit off, a transaction started here stays open after success and waits for a
    // later commit.
    if (propria && c->TxAutoCommit())
        c->Commit();
}

void TTB::Update(const QString& Campos, const QString& WhereAdicional)
{
    auto t = TabelaTrabalho(WhereAdicional);
    t->SetPacketRecords(0);
    t->TipoSql = TSUpdate;
    t->filter_ = filter_;
    t->filtered_ = filtered_;
    t->prop_Filtro2 = prop_Filtro2;
    t->camposSlq_ = Campos;
    // Prepare builds the statement text and parameters, which are then copied by name to a
    // separate query that executes them.
    t->Prepare();
    EmTransacaoPropria(Connection(), [&] {
        TZEQQuery q;
        q.SetConnection(Connection());
        q.SetCommandText(t->DataSet()->CommandText());
        for (int i = 0; i < t->DataSet()->Params().Count(); ++i)
            if (TParam* p = q.FindParam(t->DataSet()->Params()[i].Name()))
                *p = t->DataSet()->Params()[i];
        q.ExecSQL();
    });
}

Variant TTB::DeleteTB(const QString& WhereAdicional)
{
    {
        auto t = TabelaTrabalho(WhereAdicional);
        t->TipoSql = TSDelete;
        t->filter_ = filter_;
        t->filtered_ = filtered_;
        t->prop_Filtro2 = prop_Filtro2;
        t->Prepare();
        try {
            EmTransacaoPropria(Connection(), [&] { t->DataSet()->ExecSQL(); });
        } catch (const Exception& e) {
            // Only the message survives: callers see a plain Exception whatever class was thrown.
            throw Exception(e.Message());
        }
    }
    // Reopened so that the deleted rows leave this table too; its position is not restored.
    Close();
    Open();
    return {};
}
