// TTB: the change history THISTORICO_ALTERACOES and the field log TLOG_ZEQ.
#include "Framework/data/TB.h"

#include "Framework/data/TBGravacao.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesSistema.h"
#include "platform/rtl/DateTime.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlTransaction.h"

#include <algorithm>

namespace {

// Here the three texts are bound as strings and the server casts them to varbinary(max). Both
// INSERT variants take the same parameter names, because RegistraHistoricoAlteracao and
// GravaHistoricos fill one parameter list and only then choose the statement; a column added to
// one must be added to the other.
const QString SqlHistoricoSqlServer = QStringLiteral(
    "INSERT INTO THISTORICO_ALTERACOES  ( ID,    TABELA_LINK,    TABELA_INDICE_PRIMARIO,     COD_USUARIO,     "
    "NOME_USUARIO,     DATA_ALTERACAO,     ALTERACAO,    CAMPO_ALTERADO,     INFO_ANTERIOR,     INFO_NOVA,    OBS) "
    "VALUES    (:ID,    :TABELA_LINK,    :TABELA_INDICE_PRIMARIO,    :COD_USUARIO,    :NOME_USUARIO,    "
    ":DATA_ALTERACAO,    :ALTERACAO,    :CAMPO_ALTERADO,    cast(:INFO_ANTERIOR as varbinary(max)),    "
    "cast(:INFO_NOVA as varbinary(max)),    cast(:OBS as varbinary(max)))");
// Other kinds take the three texts as bytes, bound as such.
const QString SqlHistorico = QStringLiteral(
    "INSERT INTO THISTORICO_ALTERACOES (ID, TABELA_LINK, TABELA_INDICE_PRIMARIO, COD_USUARIO, NOME_USUARIO, "
    "DATA_ALTERACAO, ALTERACAO, CAMPO_ALTERADO, INFO_ANTERIOR, INFO_NOVA, OBS) VALUES (:ID, :TABELA_LINK, "
    ":TABELA_INDICE_PRIMARIO, :COD_USUARIO, :NOME_USUARIO, :DATA_ALTERACAO, :ALTERACAO, :CAMPO_ALTERADO, "
    ":INFO_ANTERIOR, :INFO_NOVA, :OBS)");
const QString SqlApagaHistorico =
    QStringLiteral("delete from thistorico_alteracoes where tabela_link = :tabela_link and tabela_indice_primario "
                   "=:tabela_indice_primario");
// The next code follows the highest one, so codes stay unique after old rows are purged
// (0 for the first row, as a count would give).
const QString SqlCodigoLog = QStringLiteral("select coalesce(max(CODIGO), -1) + 1 as total from TLOG_ZEQ");
const QString SqlLog = QStringLiteral(
    "INSERT INTO TLOG_ZEQ (COD_EMPRESA, TABELA, USUARIO, CODIGO, CHAVE_PRIMARIA, DATA, OPERACAO, HORA, LOG) "
    "VALUES (:COD_EMPRESA, :TABELA, :USUARIO, :CODIGO, :CHAVE_PRIMARIA, :DATA, :OPERACAO, :HORA, :LOG)");

// A history text as the bytes stored outside SQL Server: UTF-8.
Variant Bytes(const QString& texto)
{
    return Variant(texto.toUtf8());
}

// Raises for a table without a connection, naming the table, so the callers can use the returned
// reference without a check of their own.
TSqlConnection& ConexaoDa(const TTB& tb)
{
    if (!tb.Connection())
        throw Exception(QStringLiteral("Connection não definido para ") + tb.Name());
    return tb.Connection()->SqlConnection();
}

} // namespace

// Builds the complete row first, then either queues it in historicos_ for GravaHistoricos or
// writes it at once. User, time and ID are therefore those of the moment of the change, even when
// the row reaches the database later.
void TTB::RegistraHistoricoAlteracao(const QString& pAlteracao, const QString& pCampoAlterado,
                                     const QString& pInfoAnterior, const QString& pInfoNova, const QString& pObs)
{
    TSqlConnection& sql = ConexaoDa(*this);
    const bool sqlServer = sql.Dialect().IsSqlServer();
    auto texto = [&](const QString& v) { return sqlServer ? Variant(v) : Bytes(v); };
    // The type has to go with the value made by texto: a string for the statement with the casts,
    // a blob for the UTF-8 bytes of the other one.
    const TFieldType tipoBytes = sqlServer ? ftString : ftBlob;
    const TSqlParams p = {
        {QStringLiteral("ID"), Variant(CodigoGUID()), ftString},
        {QStringLiteral("TABELA_LINK"), Variant(TabelaSemDB()), ftString},
        {QStringLiteral("TABELA_INDICE_PRIMARIO"), Variant(RetornaValoresIndicePrimario()), ftString},
        {QStringLiteral("COD_USUARIO"), Variant(XCodUsuario), ftInteger},
        {QStringLiteral("NOME_USUARIO"), Variant(XUsuario), ftString},
        {QStringLiteral("DATA_ALTERACAO"), Variant::FromDateTime(Now()), ftDateTime},
        {QStringLiteral("ALTERACAO"), Variant(pAlteracao), ftString},
        {QStringLiteral("CAMPO_ALTERADO"), Variant(pCampoAlterado), ftString},
        {QStringLiteral("INFO_ANTERIOR"), texto(pInfoAnterior), tipoBytes},
        {QStringLiteral("INFO_NOVA"), texto(pInfoNova), tipoBytes},
        {QStringLiteral("OBS"), texto(pObs), tipoBytes},
    };
    // Reported while the record is being changed, the row belongs to the record's save: it
    // goes in with it, or not at all.
    const TDataSetState estado = State();
    // depoisPost_ covers rows reported when the state has already left dsEdit or dsInsert but the
    // record's save is still to come. With gravacao_ set, or without aplicaUpdates_, nothing is
    // queued and the row is written directly below.
    if (!gravacao_ && aplicaUpdates_ && (estado == dsEdit || estado == dsInsert || depoisPost_)) {
        historicos_.push_back(p);
        return;
    }
    RunInOwnTransaction(sql, [&] { sql.Execute(sqlServer ? SqlHistoricoSqlServer : SqlHistorico, p); });
}

// The rows kept for this save, on the record as saved (its key may have come with the post);
// kept again when the save does not go through.
void TTB::GravaHistoricos(TGravacaoTB& Gravacao)
{
    // Leaving before ConexaoDa means that a table with nothing queued does not raise here for lack
    // of a connection.
    if (historicos_.empty())
        return;
    TSqlConnection& sql = ConexaoDa(*this);
    const QString texto = sql.Dialect().IsSqlServer() ? SqlHistoricoSqlServer : SqlHistorico;
    // The table must still be on the saved record, since this one key goes into every queued row.
    // A row queued while an inserted record had no key yet would otherwise be stored with an empty
    // TABELA_INDICE_PRIMARIO and never be found by its record.
    const QString chave = RetornaValoresIndicePrimario();
    // Each entry is copied, so the queue keeps its rows as they were reported and a repeated save
    // can put in the key valid by then.
    for (TSqlParams p : historicos_) {
        for (TSqlParam& x : p)
            if (x.Name == QLatin1String("TABELA_INDICE_PRIMARIO"))
                x.Value = Variant(chave);
        // Executed without RunInOwnTransaction, so that the row shares the fate of the save. A
        // failure goes to the caller before the clean-up below is registered, which leaves the
        // queue whole.
        sql.Execute(texto, p);
    }
    // The queue is shortened only after the commit, and only by the rows written here. If 3 were
    // written and a fourth was appended before the commit, the first 3 go and the fourth waits for
    // the next save. The token covers a table destroyed in the meantime, and min a queue that has
    // become shorter than n.
    Gravacao.DepoisDeConfirmar([this, vivo = AliveToken(), n = historicos_.size()] {
        if (!vivo.expired())
            historicos_.erase(historicos_.begin(), historicos_.begin() + static_cast<std::ptrdiff_t>(std::min(n, historicos_.size())));
    });
}

// Finds the rows by the same two texts that RegistraHistoricoAlteracao stores, TabelaSemDB and
// RetornaValoresIndicePrimario. If either text changes its format, rows stored earlier no longer
// match.
void TTB::ApagaHistoricoAlteracao()
{
    TSqlConnection& sql = ConexaoDa(*this);
    const TSqlParams p = {{QStringLiteral("tabela_link"), Variant(TabelaSemDB()), ftString},
                          {QStringLiteral("tabela_indice_primario"), Variant(RetornaValoresIndicePrimario()), ftString}};
    RunInOwnTransaction(sql, [&] { sql.Execute(SqlApagaHistorico, p); });
}

// Gathers all changed fields of the current record into one LOG text and writes a single row for
// them. Table name and key come from the caller and are stored as given.
void TTB::GravaLogCampos(const QString& Tabela, const QString& Chaves, const QString& Operacao)
{
    if (XIgnoraLogZEQ)
        return;
    QString log;
    for (const QString& nome : camposLog_) {
        const TField* f = FindField(nome);
        if (!f)
            continue;
        // A field not changed since it was read has no new value: it logs as empty.
        const Variant nova = f->NewValue();
        const Variant antiga = f->OldValue();
        // Null and empty count as the same value, so a field going from Null to an empty text
        // leaves no line.
        if ((nova.IsNullOrEmpty() && antiga.IsNullOrEmpty()) || nova == antiga)
            continue;
        const QString textoNovo = nova.IsNullOrEmpty() ? QString() : nova.AsString();
        const QString textoAntigo = antiga.IsNullOrEmpty() ? QString() : antiga.AsString();
        log += f->DisplayLabel() + QStringLiteral(": De ") + textoNovo + QStringLiteral("  Para (") + textoAntigo +
               QStringLiteral(")\r\n");
    }
    // Without a changed field there is no row, and no code is used up.
    if (log.isEmpty())
        return;
    TSqlConnection& sql = ConexaoDa(*this);
    // The clock is read once for DATA and HORA; two readings around midnight could join one day's
    // date to the next day's time.
    const TDateTime agora = Now();
    // The code is read and used inside the same block, just before the insert: with 41 as the
    // highest CODIGO the new row gets 42.
    RunInOwnTransaction(sql, [&] {
        const TSqlResult r = sql.Query(SqlCodigoLog);
        const int codigo = r.Rows.empty() || r.Rows.front().empty() || r.Rows.front().front().IsNullOrEmpty()
                               ? 0
                               : r.Rows.front().front().AsInteger();
        // An empty table or user name is replaced by a fixed one, so neither column is stored
        // empty.
        const QString tabela = Tabela.isEmpty() ? QStringLiteral("UTILITARIO_ZEQ") : Tabela;
        const QString usuario = XUsuario.isEmpty() ? QStringLiteral("UTILITARIO_ZEQ") : XUsuario;
        sql.Execute(SqlLog, {{QStringLiteral("COD_EMPRESA"), Variant(1), ftInteger},
                             {QStringLiteral("TABELA"), Variant(tabela), ftString},
                             {QStringLiteral("USUARIO"), Variant(usuario), ftString},
                             {QStringLiteral("CODIGO"), Variant(codigo), ftInteger},
                             {QStringLiteral("CHAVE_PRIMARIA"), Variant(Chaves), ftString},
                             {QStringLiteral("DATA"), Variant::FromDateTime(DateOf(agora)), ftDate},
                             {QStringLiteral("OPERACAO"), Variant(Operacao), ftString},
                             {QStringLiteral("HORA"), Variant::FromDateTime(TimeOf(agora)), ftTime},
                             {QStringLiteral("LOG"), Variant(log), ftMemo}});
    });
}
