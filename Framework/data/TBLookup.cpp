// TTB: lookup fields filled from their lookup tables, stored lookup copies and the
// check for records of other tables that refer to the current one.
#include "Framework/data/TB.h"

#include "Framework/data/NomesDicionario.h"

#include "Framework/functions/FuncoesLog.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/FuncoesTexto.h"
#include "platform/sql/FieldTypes.h"
#include "platform/sql/SqlDialect.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>

// Warnings about lookups left out or not updated go to this category, so Qt's logging rules can
// filter them by its name.
Q_LOGGING_CATEGORY(lcLookup, "zeq.tb.lookup")

namespace {

// For values put into the text of a statement. Table and field names do not pass through here but
// through NomeDaLinha.
QString Literal(const QString& v)
{
    return TSqlDialect::QuotedString(v);
}

// The value of a result column (case-insensitive name), Null when absent.
Variant Coluna(const TSqlResult& r, size_t linha, const char* nome)
{
    // The first column with the name wins when a result has it twice. An absent column gives Null
    // just as a stored Null does, so callers cannot tell the two apart.
    for (size_t i = 0; i < r.Columns.size(); ++i)
        if (r.Columns[i].Name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
            return r.Rows.at(linha).at(i);
    return Variant::Null();
}

// Where the development environment runs, physical-update failures are shown too.
bool MaquinaDeDesenvolvimento()
{
    // Only the exact value 1 counts; an unset variable or any other text means no.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZEQ_DESENVOLVIMENTO")) == QLatin1String("1");
}

} // namespace

// Fields that read the same lookup table through the same condition share a group, so one select
// fills them all. The result is the group's number, counted from 1, or -1 when the lookup is left
// out.
int TTB::RegistraLookup(TField* Campo, const TSatrib& Atributo)
{
    // An empty lookupDefs_ is the sign to start over. The three lists must restart together,
    // because a group's number is both its position in gruposLookup_ and its record number in
    // lookupDefs_.
    if (lookupDefs_->RecordCount() == 0) { // a new walk over the dictionary
        gruposLookup_.clear();
        origensLookup_.clear();
    }
    const QString linha = QStringLiteral("SATRIB ") + TabelaSemDB() + u'.' + Atributo.Campo;
    const QString L = NomeDaLinha(Atributo.TabelaLookup.trimmed(), linha);
    QStringList partes;
    // Each link becomes a condition such as CLIENTE.CODIGO = :COD_CLIENTE: the lookup table's
    // field on the left, this table's field as the parameter name on the right.
    // PreencheGrupoLookup relies on that name to find the value.
    for (const TSLookupSAtrib& par : Atributo.CamposLookup) {
        // A link naming a field the lookup table's dictionary lacks, or the filled field
        // itself, could only fail (or refill itself): such a lookup is left out.
        const bool semCampo = Connection() && Connection()->PosTabela(L) >= 0 && Connection()->PosCampo(L, par.CampoFilho) < 0;
        // One bad link drops the whole lookup, since a condition with a link missing would match
        // too many rows. This happens before any group is touched. A table that the dictionary
        // does not know passes the first test.
        if (semCampo || par.CampoPai.compare(Campo->FieldName(), Qt::CaseInsensitive) == 0) {
            qCWarning(lcLookup) << "lookup left out:" << TabelaSemDB() << Campo->FieldName() << "->" << L << par.CampoFilho;
            return -1;
        }
        partes.append(L + u'.' + NomeDaLinha(par.CampoFilho, QStringLiteral("SLOOKUP ") + linha) + QStringLiteral(" = :") +
                      NomeDaLinha(par.CampoPai, QStringLiteral("SLOOKUP ") + linha));
    }
    const QString where = partes.join(QStringLiteral(" and "));
    const QString retorno = L + u'.' + NomeDaLinha(Atributo.RetornoCampoLookup.trimmed(), linha);
    int grupo = 0;
    // At most one group can match, because a new one is added only when table and condition are
    // not there yet; the loop therefore needs no early exit.
    for (size_t i = 0; i < gruposLookup_.size(); ++i)
        if (gruposLookup_[i].Arquivo == L && gruposLookup_[i].Where == where)
            grupo = static_cast<int>(i) + 1;
    // Group and record are appended together, which keeps SetRecNo(grupo) below on the right
    // record: the first group has index 0 and number 1.
    if (grupo == 0) {
        gruposLookup_.push_back(TGrupoLookup{L, where, {}, {}});
        grupo = static_cast<int>(gruposLookup_.size());
        lookupDefs_->AppendRecord({Variant(), Variant(where), Variant(), Variant(QString()), Variant(), Variant(L)});
    }
    TGrupoLookup& g = gruposLookup_[static_cast<size_t>(grupo - 1)];
    // Retorno and Preencher run in parallel: the column at one position fills the field at the
    // same position. Append to both or to neither.
    g.Retorno.append(retorno);
    g.Preencher.append(Campo->FieldName());
    lookupDefs_->SetRecNo(grupo);
    lookupDefs_->Edit();
    lookupDefs_->FieldByName(QStringLiteral("XCamposRetorno"))->SetAsString(g.Retorno.join(u';'));
    // XRetorno holds just the column registered last, while XCamposRetorno holds the whole list:
    // after NOME and CIDADE of CLIENTE they are CLIENTE.CIDADE and CLIENTE.NOME;CLIENTE.CIDADE.
    lookupDefs_->FieldByName(QStringLiteral("XRetorno"))->SetAsString(retorno);
    lookupDefs_->FieldByName(QStringLiteral("XCamposPreencher"))->SetAsString(g.Preencher.join(u';'));
    lookupDefs_->Post();

    for (const TSLookupSAtrib& par : Atributo.CamposLookup) {
        if (TField* origem = FindField(par.CampoPai)) {
            // The tag keeps only the latest group of a field that feeds several; the complete list
            // is in origensLookup_, which is what the validation handler goes by.
            origem->SetTag(grupo);
            origem->OnValidate = [this](TField* f) { ValidaCampoOrigemLookup(f); };
        }
        // Kept in upper case because ValidaCampoOrigemLookup compares upper-case names. The same
        // group can be added repeatedly: NOME and CIDADE both found through COD_CLIENTE put group
        // 1 there twice.
        const QString nome = par.CampoPai.toUpper();
        auto it = std::find_if(origensLookup_.begin(), origensLookup_.end(), [&](const auto& o) { return o.first == nome; });
        if (it == origensLookup_.end())
            origensLookup_.emplace_back(nome, std::vector<int>{grupo});
        else
            it->second.push_back(grupo);
    }
    SetCalcDataFields(true);
    return grupo;
}

void TTB::DoOnCalcFields()
{
    // The lookups come first, so that the base class's calculation already finds the looked-up
    // values in the record.
    DoOnCalcFields_validate(0);
    TClientDataSet::DoOnCalcFields();
}

// With 0 all groups are filled, with a positive number just that group. A number beyond the last
// group does nothing.
void TTB::DoOnCalcFields_validate(int Xtag)
{
    if (ignoraCalcFields_)
        return;
    preenchendoLookup_ = true;
    // Takes the flag back on every way out, including an exception from a lookup's select.
    TRestore fim([this] { preenchendoLookup_ = false; });
    if (Xtag > 0) {
        if (Xtag <= static_cast<int>(gruposLookup_.size()))
            PreencheGrupoLookup(gruposLookup_[static_cast<size_t>(Xtag - 1)]);
        return;
    }
    // Reached only when all groups are asked for: while browsing, none is read again. A single
    // group asked for by number was handled above, whatever the state.
    if (State() == dsBrowse)
        return;
    for (const TGrupoLookup& g : gruposLookup_)
        PreencheGrupoLookup(g);
}

// Runs the group's select with the current record's values as parameters and copies the first row
// found into the fields to fill. Without a row these are emptied, so no text of the previous code
// stays behind.
void TTB::PreencheGrupoLookup(const TGrupoLookup& g)
{
    if (!Connection())
        return;
    // The lock hint is SQL Server's; other databases do not know it.
    const QString semBloqueio = Connection()->TipoBanco() == tbSQLServer ? QStringLiteral(" with (nolock)") : QString();
    // temp_ is shared by all groups, hence closed before it gets a new text and cleared again on
    // leaving. A text looks like: select CLIENTE.NOME,CLIENTE.CIDADE from CLIENTE where
    // CLIENTE.CODIGO = :COD_CLIENTE.
    temp_->Close();
    temp_->SetCommandText(QStringLiteral("select ") + g.Retorno.join(u',') + QStringLiteral(" from  ") + g.Arquivo +
                          semBloqueio + QStringLiteral(" where ") + g.Where);
    TRestore limpa([this] {
        temp_->Close();
        temp_->SetCommandText(QString());
    });
    // A group without links has no parameters and an empty condition; its select is never opened
    // and its fields stay as they are.
    if (temp_->Params().Count() == 0)
        return;
    for (int i = 0; i < temp_->Params().Count(); ++i) {
        TParam& p = temp_->Params()[i];
        const TField* f = FindField(p.Name());
        const Variant v = f ? f->Value() : Variant::Null();
        // Integers are bound as floating point as well, and empty values as Null. A comparison
        // with Null is not true in SQL, so clearing COD_CLIENTE finds no row and thereby empties
        // the fields that depend on it.
        if (f && (IsIntegerFieldType(f->DataType()) || IsFloatFieldType(f->DataType()))) {
            p.SetDataType(ftFloat);
            p.SetValue(v.IsNullOrEmpty() ? Variant::Null() : Variant(v.AsDouble()));
        } else {
            p.SetDataType(ftString);
            p.SetValue(v.IsNullOrEmpty() || v.AsString().isEmpty() ? Variant::Null() : Variant(v.AsString()));
        }
    }
    temp_->Open();
    const bool linha = !temp_->IsEmpty();
    for (int i = 0; i < g.Retorno.size() && i < g.Preencher.size(); ++i) {
        TField* destino = FindField(g.Preencher[i]);
        if (!destino)
            continue;
        const QString& r = g.Retorno[i];
        // The column is stored with its table, the result names it without: CLIENTE.NOME is read
        // as NOME. A name without a dot would be taken whole, as indexOf then gives -1 and mid
        // starts at 0.
        const Variant v = linha ? temp_->FieldByName(r.mid(r.indexOf(u'.') + 1))->Value() : Variant::Null();
        // The field's own type decides the conversion, not the column's. Without a row, integer
        // and floating-point fields become 0 rather than Null; types not named here become Null.
        const TFieldType t = destino->DataType();
        if (IsTextFieldType(t))
            destino->SetAsString(v.AsString());
        else if (IsIntegerFieldType(t))
            destino->SetAsInteger(v.IsNullOrEmpty() ? 0 : v.AsInteger());
        else if (IsFloatFieldType(t))
            destino->SetAsFloat(v.IsNullOrEmpty() ? 0.0 : v.AsDouble());
        else
            destino->SetValue(v.IsEmpty() ? Variant::Null() : v);
    }
}

// Set as OnValidate by RegistraLookup on each source field present in the table; refills the
// groups that the field feeds.
void TTB::ValidaCampoOrigemLookup(TField* Campo)
{
    // COD_EMPRESA starts no refill while a record is being inserted. A group linked through it can
    // still be filled by another of its source fields or by DoOnCalcFields.
    if (Campo->FieldName().toUpper() == QLatin1String("COD_EMPRESA") && State() == dsInsert)
        return;
    const QString nome = Campo->FieldName().toUpper();
    for (const auto& [origem, grupos] : origensLookup_) {
        if (origem != nome)
            continue;
        // Keeps a group from being read twice: for the list 1, 1, 2 the selects of 1 and 2 run
        // once each.
        std::vector<int> feitos;
        for (int g : grupos)
            if (std::find(feitos.begin(), feitos.end(), g) == feitos.end()) {
                feitos.push_back(g);
                DoOnCalcFields_validate(g);
            }
    }
}

// One stored copy brought up to date. Inside a transaction (a save's) a failing statement
// takes back only itself: a copy that cannot be updated never stops the save.
void TTB::AtualizaCopia(TQORConnection* c, const QString& Sql, const TSqlParams& Params)
{
    if (!c || !c->InTransaction()) {
        EmTransacaoPropria(c, [&] { c->SqlConnection().Execute(Sql, Params); });
        return;
    }
    const QString ponto = QStringLiteral("ZEQ_LOOKUP");
    TSqlConnection& sql = c->SqlConnection();
    sql.Savepoint(ponto);
    // Set up after the savepoint exists and before the statement that may fail. The exception
    // still goes on to the caller once the statement is taken back.
    TRestore volta([&] { sql.RollbackToSavepoint(ponto); });
    sql.Execute(Sql, Params);
    // Called before the release, so that a release that fails is not followed by a rollback to
    // that savepoint.
    volta.Keep();
    sql.ReleaseSavepoint(ponto);
}

// Carries the current record's values outward, into the copies other tables store of them. The
// dictionary names the copies: fields of satrib that look up this table and have atualiza_lookup =
// 1. AtualizaLookupFisico works the other way, refreshing the copies held in chosen records.
void TTB::AtualizaLookupFisicoRegistroPosicionado()
{
    if (!Connection() || !Active())
        return;
    // tipo_pai is the dictionary type of the returned field in this table. It decides below how
    // the value is bound; when it is missing or not one of the tested names, the value goes as
    // text.
    const TSqlResult copias = Consulta(
        Connection(),
        QStringLiteral("select arquivo, lookup_cp_retorno, nome,(select tipo from satrib as satrib_pai where "
                       "satrib_pai.arquivo = satrib.lookup_arquivo and satrib_pai.nome = satrib.lookup_cp_retorno) as "
                       "tipo_pai from satrib  where lookup_arquivo = ") +
            Literal(TabelaSemDB()) + QStringLiteral(" and atualiza_lookup = 1"));
    for (size_t i = 0; i < copias.Rows.size(); ++i) {
        const QString arquivo = Coluna(copias, i, "arquivo").AsString().trimmed();
        const QString nome = Coluna(copias, i, "nome").AsString().trimmed();
        const QString retorno = Coluna(copias, i, "lookup_cp_retorno").AsString().trimmed();
        const QString tipo = Coluna(copias, i, "tipo_pai").AsString().trimmed();
        if (retorno.isEmpty())
            continue;
        // Inside the loop, so a copy that fails leaves the following ones to be updated.
        try {
            const QString linha = QStringLiteral("SATRIB ") + arquivo + u'.' + nome;
            // The results are not used: what matters is that a name NomeDaLinha rejects raises
            // here, before the plain names are put into the update below.
            NomeDaLinha(arquivo, linha);
            NomeDaLinha(nome, linha);
            const TSqlResult pares = Consulta(Connection(), QStringLiteral("select * from slookup where arquivo = ") +
                                                                Literal(arquivo) + QStringLiteral(" and campo = ") +
                                                                Literal(nome));
            QStringList condicoes;
            for (size_t j = 0; j < pares.Rows.size(); ++j) {
                const QString pai = Coluna(pares, j, "campopai").AsString().trimmed();
                // The left side is the other table's field, the right side this record's value, as
                // in (COD_CLIENTE = '15'). Numbers are quoted too and left to the database to
                // convert.
                condicoes.append(u'(' + NomeDaLinha(pai, QStringLiteral("SLOOKUP ") + linha) + QStringLiteral(" = ") +
                                 Literal(FieldByName(Coluna(pares, j, "campofilho").AsString().trimmed())->AsString()) +
                                 u')');
            }
            // Without a link nothing would confine the update to the rows that refer to this
            // record.
            if (condicoes.isEmpty())
                continue;
            const TField* f = FieldByName(retorno);
            Variant valor;
            TFieldType tipoValor = ftString;
            if (f->IsNull()) {
                valor = Variant::Null();
            } else if (tipo == QLatin1String("ftInteger")) {
                valor = Variant(f->AsInteger());
                tipoValor = ftInteger;
            } else if (tipo == QLatin1String("ftDate") || tipo == QLatin1String("ftDateTime")) {
                valor = Variant::FromDateTime(f->AsDateTime());
                tipoValor = ftDateTime;
            } else if (tipo == QLatin1String("ftFloat")) {
                valor = Variant(f->AsFloat());
                tipoValor = ftFloat;
            } else {
                valor = Variant(f->AsString());
            }
            const QString sql = QStringLiteral("update ") + arquivo + QStringLiteral(" set ") + nome +
                                QStringLiteral(" = :pValor where ") + condicoes.join(QStringLiteral(" and "));
            AtualizaCopia(Connection(), sql, {{QStringLiteral("pValor"), valor, tipoValor}});
        } catch (const Exception& e) {
            // Never stops the caller; a stale copy is at least on record.
            const QString msg = QStringLiteral("Erro ao atualizar o lookup \"") + nome + QStringLiteral("\" da tabela \"") +
                                arquivo + QStringLiteral("\"\n\n") + e.Message();
            qCWarning(lcLookup) << msg;
            // The log is written over the same connection and may fail for the same reason as the
            // update; that second error is dropped so the loop can go on.
            try {
                GravaLogSistema(Connection(), msg);
            } catch (const Exception&) {
            }
            if (MaquinaDeDesenvolvimento())
                MsgInfo(msg);
        }
    }
}

// Refreshes the stored lookup copies in the records of xTableNamePai that the key selects, letting
// the database fetch each value by a subselect. Names and values are paired by position:
// COD_EMPRESA;CODIGO with 1;15 gives COD_EMPRESA = :COD_EMPRESA and CODIGO = :CODIGO, bound to 1
// and 15.
void TTB::AtualizaLookupFisico(const QString& xTableNamePai, const QString& xIndice, const QString& xIndiceValores)
{
    if (!Connection())
        return;
    const TSqlResult campos = Consulta(
        Connection(), QStringLiteral("SELECT ARQUIVO, NOME, TIPO, LOOKUP_ARQUIVO, LOOKUP_INDICE, LOOKUP_CP_RETORNO FROM "
                                     "SATRIB WHERE ARQUIVO = ") +
                          Literal(xTableNamePai) + QStringLiteral(" AND LOOKUP_ARQUIVO <> '' ORDER BY SEQUENCIA"));
    const QStringList chaves = xIndice.split(u';', Qt::SkipEmptyParts);
    // Empty parts are kept here, so an empty value does not shift those after it. When there are
    // fewer values than names, the remaining names are bound to an empty text.
    const QStringList valores = xIndiceValores.split(u';');
    QStringList partes;
    TSqlParams params;
    for (int i = 0; i < chaves.size(); ++i) {
        const QString k = chaves[i].trimmed();
        partes.append(k + QStringLiteral(" = :") + k);
        params.push_back({k, Variant(valores.value(i)), ftString});
    }
    // Without a key the updates would not be limited to chosen records, so none is run.
    if (partes.isEmpty())
        return;
    const QString condicao = partes.join(QStringLiteral(" and "));
    for (size_t i = 0; i < campos.Rows.size(); ++i) {
        const QString nome = Coluna(campos, i, "NOME").AsString().trimmed();
        const QString lookup = Coluna(campos, i, "LOOKUP_ARQUIVO").AsString().trimmed();
        const QString retorno = Coluna(campos, i, "LOOKUP_CP_RETORNO").AsString().trimmed();
        try {
            const QString linha = QStringLiteral("SATRIB ") + xTableNamePai + u'.' + nome;
            NomeDaLinha(nome, linha);
            NomeDaLinha(lookup, linha);
            NomeDaLinha(retorno, linha);
            // Read again for each field, in SEQUENCIA order, so a lookup whose link field is
            // itself a copy refreshed earlier in this loop works with the new value.
            const TSqlResult registro = Consulta(
                Connection(), QStringLiteral("select * from ") + xTableNamePai + QStringLiteral(" where ") + condicao, params);
            if (registro.Rows.empty())
                continue;
            const TSqlResult pares = Consulta(
                Connection(),
                QStringLiteral("SELECT CAMPO, CAMPOPAI, CAMPOFILHO FROM SLOOKUP WHERE ARQUIVO = :ARQUIVO AND CAMPO = :CAMPO"),
                {{QStringLiteral("ARQUIVO"), Variant(xTableNamePai), ftString}, {QStringLiteral("CAMPO"), Variant(nome), ftString}});
            QStringList ligacao;
            for (size_t j = 0; j < pares.Rows.size(); ++j) {
                const QString pai = Coluna(pares, j, "CAMPOPAI").AsString().trimmed();
                const QString filho = Coluna(pares, j, "CAMPOFILHO").AsString().trimmed();
                // The value comes from the record just read and stands as a literal: CAMPOFILHO is
                // the lookup table's column, CAMPOPAI the field of this record, giving for example
                // CODIGO = '15'.
                ligacao.append(NomeDaLinha(filho, QStringLiteral("SLOOKUP ") + linha) + QStringLiteral(" = ") +
                               Literal(Coluna(registro, 0, pai.toUtf8().constData()).AsString()));
            }
            if (ligacao.isEmpty())
                continue;
            // An example: update PEDIDO set NOME_CLIENTE = (select NOME from CLIENTE where CODIGO
            // = '15') where CODIGO = :CODIGO. If the lookup table has no such row the subselect
            // yields Null and the copy is cleared.
            const QString sql = QStringLiteral("update ") + xTableNamePai + QStringLiteral(" set ") + nome +
                                QStringLiteral(" = (select ") + retorno + QStringLiteral(" from ") + lookup +
                                QStringLiteral(" where ") + ligacao.join(QStringLiteral(" and ")) +
                                QStringLiteral(") where ") + condicao;
            AtualizaCopia(Connection(), sql, params);
        } catch (const Exception& e) {
            qCWarning(lcLookup) << "stored lookup not updated:" << xTableNamePai << nome << e.Message();
        }
    }
}

// Tells whether records of any table the dictionary links to this one refer to the current record,
// by one count for each referring field. XMensagem receives the names of those tables, one per
// line, and is empty when there are none.
bool TTB::TemRestricaoIntegridade(QString& XMensagem, bool xSincronizado)
{
    XMensagem.clear();
    bool resultado = false;
    const QString T = TabelaSemDB();
    // Aliases keep a table that refers to itself unambiguous.
    QStringList chave;
    for (const QString& k : IndicePrimario().split(u';', Qt::SkipEmptyParts)) {
        // With xSincronizado the record is identified by the rest of its key, whatever its
        // COD_EMPRESA.
        if (xSincronizado && k.trimmed().compare(QLatin1String("COD_EMPRESA"), Qt::CaseInsensitive) == 0)
            continue;
        chave.append(QStringLiteral("T0.") + NomeDaLinha(k.trimmed(), QStringLiteral("SATRIB ") + T) + QStringLiteral("=") +
                     Literal(FieldByName(k.trimmed())->AsString()));
    }
    const TSqlResult referencias = Consulta(
        Connection(), QStringLiteral("select ARQUIVO,NOME, LOOKUP_INDICE from satrib where lookup_arquivo = ") + Literal(T));
    QStringList tabelas;
    for (size_t i = 0; i < referencias.Rows.size(); ++i) {
        const QString N = Coluna(referencias, i, "NOME").AsString().trimmed();
        const QString linha = QStringLiteral("SATRIB ") + Coluna(referencias, i, "ARQUIVO").AsString().trimmed() + u'.' + N;
        const QString A = NomeDaLinha(Coluna(referencias, i, "ARQUIVO").AsString().trimmed(), linha);
        // SLOOKUP is searched by the table's name without accents, while the count below uses the
        // name as it is.
        const TSqlResult pares = Consulta(Connection(), QStringLiteral("SELECT * FROM SLOOKUP WHERE ARQUIVO = ") +
                                                            Literal(TiraAcento(A)) + QStringLiteral(" AND CAMPO = ") +
                                                            Literal(N));
        const auto ligacao = [&](size_t j, const char* coluna) {
            return NomeDaLinha(Coluna(pares, j, coluna).AsString().trimmed(), QStringLiteral("SLOOKUP ") + linha);
        };
        QStringList condicoes;
        for (size_t j = 0; j < pares.Rows.size(); ++j)
            condicoes.append(QStringLiteral("T0.") + ligacao(j, "campofilho") + QStringLiteral(" = T1.") + ligacao(j, "campopai"));
        // Has to be noted before the key conditions are appended; after that the list no longer
        // shows whether there were links.
        const bool semLigacao = condicoes.isEmpty();
        condicoes.append(chave);
        // Built before the check because the message shows it. An example: Select count(*) as
        // total from CLIENTE T0,PEDIDO T1 where T0.CODIGO = T1.COD_CLIENTE and T0.CODIGO='15'.
        const QString sql = QStringLiteral("Select count(*) as total from ") + T + QStringLiteral(" T0,") + A +
                            QStringLiteral(" T1 where ") + condicoes.join(QStringLiteral(" and "));
        // Without linking fields the count would be a cross join: every row of A would refer to this one.
        if (semLigacao) {
            const QString motivo = QString::fromUtf8("Sem campos de ligação em SLOOKUP para ") + A + u'.' + N;
            MsgInfo(QStringLiteral("Erro na função Tb.TemRestricaoIntegridade \r") + sql + u'\r' + motivo);
            // Raised rather than skipped: a false result would tell the caller that nothing refers
            // to the record, though this reference could not be checked. A failing count is passed
            // on below for the same reason.
            throw Exception(motivo);
        }
        qint64 total = 0;
        try {
            const TSqlResult r = Consulta(Connection(), sql);
            total = r.Rows.empty() ? 0 : Coluna(r, 0, "total").AsInt64();
        } catch (const Exception& e) {
            MsgInfo(QStringLiteral("Erro na função Tb.TemRestricaoIntegridade \r") + sql + u'\r' + e.Message());
            throw;
        }
        if (total > 0) {
            resultado = true;
            // A table that refers to the record through several fields is named once.
            if (!tabelas.contains(A))
                tabelas.append(A);
        }
    }
    XMensagem = tabelas.join(u'\n');
    return resultado;
}
