// TTB: moving by reopening on a condition, and location among the rows held.
#include "Framework/data/TB.h"

#include "Framework/functions/FuncoesDatas.h"
#include "platform/sql/SqlDialect.h"

namespace {

// Numeric keys go through here as well, so a code of 25 enters a condition as quoted text and the
// server converts it to the column's type.
QString Literal(const QString& v)
{
    return TSqlDialect::QuotedString(v);
}

QString ErroAninhado(const QString& Detalhe)
{
    return QStringLiteral("Operação inválida para DataSetAninhado. %1").arg(Detalhe);
}

// The field names of an order such as "NOME DESC;CODIGO".
QStringList CamposDaOrdem(const QString& Ordem)
{
    // The directions in desc are dropped on purpose: FieldByName and Locate, where these names end
    // up, take bare field names.
    QString campos, desc;
    CamposIndiceCliente(Ordem, campos, desc);
    return campos.split(u';', Qt::SkipEmptyParts);
}

} // namespace

// Reopens the table on its primary key. Each name in Indices is paired with the value at the same
// position in Valores, and the joined conditions become prop_Filtro2 for a single Open. With
// COD_EMPRESA and CODIGO as the key and only "1" given, the condition asks for COD_EMPRESA = '1'
// and CODIGO is null. The returned text is always empty.
QString TTB::Posiciona(const QString& XcamposPesquisa)
{
    SetPacketRecords(1);
    const QString chave = XcamposPesquisa.trimmed();
    // Blank text, a lone semicolon and the word null all mean that no key was given. The rows held
    // are then emptied if the word was null, or if no open master supplies a cod_empresa that is
    // not null. Either way the method goes on to reopen below, with "is null" conditions.
    if (chave.isEmpty() || chave == QLatin1String(";") || chave.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
        const TTB* m = MestreTB();
        const TField* empresaMestre = m && m->Active() ? m->FindField(QStringLiteral("cod_empresa")) : nullptr;
        const bool semEmpresa = !empresaMestre || empresaMestre->IsNull();
        if ((chave.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || semEmpresa) && Active() &&
            !IsEmpty())
            TabelaVazia();
    }
    const QString ordem = indexFieldNames_;
    Close();
    const QString primario = IndicePrimario();
    // The primary order is only lent to the table while the key is split; line by line below,
    // Indices and Valores must both refer to it. The caller's order goes back before Open, so the
    // rows come in the order that was set.
    indexFieldNames_ = primario;
    SeparaIndices(primario);
    SeparaValores(XcamposPesquisa);
    QStringList partes;
    for (int i = 0; i < TotalIndices; ++i) {
        const QString v = i < TotalValores ? Valores[i] : QString();
        // Only the word itself stands for null: "ANULLA" is a value like any other.
        if (!v.isEmpty() && v.trimmed().compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
            partes.append(Indices[i] + QStringLiteral(" = ") + Literal(v));
        else
            partes.append(Indices[i] + QStringLiteral(" is null "));
    }
    indexFieldNames_ = ordem;
    const bool ignora = ignoraQueryOnBeforeOpen_;
    ignoraQueryOnBeforeOpen_ = false;
    // Runs on leaving the method, also when Open throws, so neither the key condition nor the
    // changed flag reaches a later opening.
    TRestore volta([&] {
        ignoraQueryOnBeforeOpen_ = ignora;
        prop_Filtro2.clear();
    });
    prop_Filtro2 = partes.join(QStringLiteral(" and "));
    // MontaSqlTabela adds the second filter only while the table is filtered; with the flag off
    // the key condition would be left out of the statement.
    filtered_ = true;
    filter_.clear();
    Open();
    return {};
}

// Reopens the table on a free condition held in FFiltro3, and returns whether a row came back. The
// condition serves this opening only, but filter_ stays cleared afterwards, and so does
// prop_Filtro2 unless Usar_Filtro2 is true.
bool TTB::PosicionaTB(const QString& Filtro, bool Usar_Filtro2)
{
    if (DataSetFieldZEQ)
        throw Exception(ErroAninhado(QStringLiteral("PosicionaTB. Utilize locate")));
    // Both settings are saved before they are changed, since the guard below puts them back on
    // every way out, exceptions included.
    const int pacote = PacketRecords();
    const bool vaziaPrimeira = prop_TabelaVaziaPrimeiraExecucao;
    TRestore volta([&] {
        FFiltro3.clear();
        SetPacketRecords(pacote);
        prop_TabelaVaziaPrimeiraExecucao = vaziaPrimeira;
    });
    Close();
    prop_TabelaVaziaPrimeiraExecucao = false;
    filter_.clear();
    SetPacketRecords(1);
    if (!Usar_Filtro2)
        prop_Filtro2.clear();
    FFiltro3 = Filtro;
    filtered_ = true;
    try {
        Open();
    } catch (const Exception&) {
        // A condition the server refuses must not leave the table closed: it is reopened without
        // FFiltro3, and the false result tells the caller that the position was not found.
        FFiltro3.clear();
        Close();
        Open();
        return false;
    }
    return !IsEmpty();
}

// Moves one record without having the neighbours in memory. It asks the server for the nearest
// value of the last order field beyond the current one, then reopens the table on that value
// through PosicionaTB. On CODIGO 25, going forward looks for the lowest CODIGO above 25 and going
// back for the highest below it.
void TTB::PassoUmRegistro(bool Proximo, bool Usar_Filtro2, const QString& IndiceAdicional)
{
    if (DataSetFieldZEQ)
        throw Exception(ErroAninhado(QStringLiteral("PosicionaTB. Utilize comandos básicos Next,Prior,First")));
    const QString ordem = IndiceAdicional.trimmed().isEmpty() ? IndicePrimario() : IndiceAdicional;
    QStringList campos = ordem.split(u';', Qt::SkipEmptyParts);
    if (campos.size() > MaxParesMestre)
        campos = campos.mid(0, MaxParesMestre);
    if (campos.isEmpty())
        return;
    // Only the last field of the order is stepped; the fields before it are held by the master
    // conditions when there is a master. V stays empty when there is no current record.
    const QString F = campos.last().trimmed();
    const QString V = Active() && !IsEmpty() ? FieldByName(F)->AsString() : QString();
    if (Proximo) {
        try {
            // With no current record there is nothing to step from, so going forward starts at the
            // lowest value of the field.
            if (!Active() || IsEmpty()) {
                const Variant m = Minimo(F);
                PosicionaTB(F + QStringLiteral(" = ") + Literal(m.AsString()), true);
                return;
            }
            // At the highest value there is no next record, which saves the query. Text fields
            // skip this shortcut and let the query find out.
            if (FieldByName(F)->DataType() != ftString && FieldByName(F)->DataType() != ftWideString &&
                V == Maximo(F).AsString())
                return;
        } catch (const Exception&) {
            throw Exception(QStringLiteral("Ver volta codigo no tb"));
        }
    }
    QString C;
    // The first condition opens the where and later ones are joined with and, judged by what C
    // already holds.
    auto junta = [&C](const QString& parte) {
        C += C.contains(QLatin1String("where")) ? QStringLiteral(" and ") : QStringLiteral(" where ");
        C += parte;
    };
    const bool comMestre = MasterSource() && !MasterFields().isEmpty() && !indexFieldNames_.isEmpty();
    if (comMestre) {
        const QStringList mestres = MasterFields().split(u';').mid(0, MaxParesMestre);
        const QStringList detalhes = indexFieldNames_.split(u';').mid(0, MaxParesMestre);
        for (int i = 0; i < mestres.size() && i < detalhes.size(); ++i) {
            const QString& f = detalhes[i];
            if (f.toUpper() != QLatin1String("COD_EMPRESA")) {
                junta(f + QStringLiteral(" = :") + f);
            } else if (!prop_AgruparEmpresa) {
                junta(u'(' + f + QStringLiteral(" = :") + f + u')');
            } else {
                // The default company 1 is written to the member itself, so it remains set after
                // this call. Companies 1 and 2 give a bracketed group that accepts the master's
                // company, 1 or 2; the outer brackets keep its "or" apart from the conditions
                // joined around it.
                if (empresas_[0] == 0)
                    empresas_[0] = 1;
                QString g = QStringLiteral("((") + f + QStringLiteral(" = :") + f + QStringLiteral(") or (cod_empresa = ") +
                            QString::number(empresas_[0]) + QStringLiteral(") ");
                if (empresas_[1] != 0)
                    g += QStringLiteral(" or (cod_empresa = ") + QString::number(empresas_[1]) + QStringLiteral(") ");
                junta(g + QStringLiteral(") "));
            }
        }
        if (C.contains(QLatin1String("where")) && Usar_Filtro2 && !prop_Filtro2.trimmed().isEmpty())
            C += QStringLiteral(" and ") + prop_Filtro2;
    }
    junta(F + (Proximo ? QStringLiteral(" > ") : QStringLiteral(" < ")) + Literal(V));

    const QString T = TabelaSemDB();
    QString O = ordem;
    O.replace(u';', u',');
    const QString ordemTexto = QStringLiteral(" order by ") + O + (Proximo ? QString() : QStringLiteral(" desc"));
    // Without a connection the InterBase form of the statement is chosen. The cases differ in how
    // each server limits the answer to one row.
    TTipoBanco banco = Connection() ? Connection()->TipoBanco() : tbInterbase;
    QString sql;
    switch (banco) {
    case tbInterbase:
        sql = QStringLiteral("select first 1 ") + F + QStringLiteral(" from ") + T + C + ordemTexto;
        break;
    case tbSQLServer:
    case tbODBC: // an ODBC alias reaches SQL Server
        sql = QStringLiteral("select top 1 ") + F + QStringLiteral(" from ") + T + C + ordemTexto;
        break;
    case tbMySQL:
        sql = QStringLiteral("select ") + F + QStringLiteral(" from ") + T + C + ordemTexto + QStringLiteral(" limit 1 ");
        break;
    case tbOracle:
        sql = QStringLiteral("select ") + F + QStringLiteral(" from ") + T + C + QStringLiteral(" and rownum = 1 ") +
              ordemTexto;
        break;
    }
    temp_->Close();
    temp_->SetCommandText(sql);
    // The parameters carry the detail field names used in the conditions above, so ValoresMestre
    // must receive the same two lists. A name that the statement does not hold is passed over.
    if (comMestre)
        for (const TValorMestre& v : ValoresMestre(MasterFields(), indexFieldNames_, MasterSource()->DataSet(), {}))
            if (TParam* p = temp_->FindParam(v.Nome)) {
                p->SetDataType(v.Tipo);
                p->SetValue(v.Valor);
            }
    temp_->Open();
    // The answer is copied out before temp_ closes, because its field has no row to read
    // afterwards.
    const bool achou = !temp_->IsEmpty();
    const QString W = achou ? temp_->FieldByName(F)->AsString() : QString();
    temp_->Close();
    // Nothing beyond the current record: the table stays where it is.
    if (achou)
        PosicionaTB(F + QStringLiteral("= ") + Literal(W), true);
}

void TTB::TB_Proximo(bool Usar_Filtro2, const QString& IndiceAdicional)
{
    PassoUmRegistro(true, Usar_Filtro2, IndiceAdicional);
}

void TTB::TB_Anterior(bool Usar_Filtro2, const QString& IndiceAdicional)
{
    PassoUmRegistro(false, Usar_Filtro2, IndiceAdicional);
}

// Goes to the record with the highest automatic number of the company. The counter kept in
// TGENERAT is tried first, and max() over the table is the fallback. Without an automatic field it
// does nothing.
void TTB::Ultimo(bool Usar_Filtro2)
{
    if (autoIncremento_.trimmed().isEmpty())
        return;
    // Without a master (or an unreadable one) the company is 1.
    int empresa = 1;
    // The company comes from the master's cod_empresa or, if it has no such field, from its
    // codigo. A failure in either read falls back to 1.
    if (const TDataSet* m = MasterSource() ? MasterSource()->DataSet() : nullptr) {
        try {
            if (const TField* f = m->FindField(QStringLiteral("cod_empresa")))
                empresa = f->AsInteger();
            else
                empresa = m->FieldByName(QStringLiteral("codigo"))->AsInteger();
        } catch (const Exception&) {
            empresa = 1;
        }
    }
    const QString T = TabelaSemDB();
    const QString campo = autoIncremento_.trimmed();
    const TSqlParams pEmpresa{{QStringLiteral("cod_Empresa"), Variant(empresa), ftInteger}};
    const QString filtro2 =
        Usar_Filtro2 && !prop_Filtro2.trimmed().isEmpty() ? QStringLiteral(" and ") + prop_Filtro2 : QString();
    // The counter row is keyed by the table name and the field name run together: CLIENTES and
    // CODIGO look for CLIENTESCODIGO.
    const TSqlResult contador = Consulta(
        Connection(), QStringLiteral("select * from TGENERAT where cod_empresa = :cod_Empresa and tabela = :tabela"),
        {{QStringLiteral("cod_Empresa"), Variant(empresa), ftInteger},
         {QStringLiteral("tabela"), Variant(T + autoIncremento_), ftString}});
    // A missing column and an empty result both read as null, so the test below sees empty text
    // when the counter has no row.
    auto coluna = [](const TSqlResult& r, const char* nome) -> Variant {
        for (size_t i = 0; i < r.Columns.size(); ++i)
            if (r.Columns[i].Name.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
                return r.Rows.empty() ? Variant::Null() : r.Rows.front()[i];
        return Variant::Null();
    };
    QString sqlMaximo;
    if (!coluna(contador, "tabela").AsString().isEmpty()) {
        // The counter can point at a number that no row has. If it says 120 and there is no 120,
        // PosicionaTB returns false and the highest number present is looked up instead.
        if (PosicionaTB(autoIncremento_ + QStringLiteral(" = ") + Literal(coluna(contador, "valor").AsString()), true))
            return;
        sqlMaximo = QStringLiteral("select max(") + campo + QStringLiteral(") as ultimo from ") + T +
                    QStringLiteral("  where cod_empresa = :cod_Empresa") + filtro2;
    } else {
        // A company with no rows yields 0 here instead of null, so the final condition compares
        // with '0'.
        sqlMaximo = QStringLiteral("select coalesce(max(") + campo + QStringLiteral("),0) as ultimo from ") + T +
                    QStringLiteral(" where cod_empresa = :cod_Empresa ") + filtro2;
    }
    const TSqlResult r = Consulta(Connection(), sqlMaximo, pEmpresa);
    PosicionaTB(autoIncremento_ + QStringLiteral(" = ") + Literal(coluna(r, "ultimo").AsString()), true);
}

bool TTB::Anterior()
{
    Prior();
    return true;
}

bool TTB::Posterior()
{
    Next();
    return true;
}

// Remembers the order in use, not the record's values. Indices is shared with Posiciona, which
// fills it with the primary key.
void TTB::MarcaRegistro()
{
    xIndiceMarcaRegistro_ = indexFieldNames_;
    SeparaIndices(xIndiceMarcaRegistro_);
}

// Returns to the marked order while staying on the record that is current now. The values of the
// marked fields are read first, because changing the order and entering SetKey would replace what
// the fields show.
void TTB::VaiParaRegistroMarcado()
{
    QStringList campos, valores;
    for (int i = 0; i < TotalIndices; ++i) {
        const QStringList c = CamposDaOrdem(Indices[i]);
        if (c.isEmpty())
            continue;
        campos.append(c.front());
        valores.append(FieldByName(c.front())->AsString());
    }
    SetIndexFieldNames(xIndiceMarcaRegistro_);
    SetKey();
    for (int i = 0; i < campos.size(); ++i)
        FieldByName(campos[i])->SetAsString(valores[i]);
    GotoKey();
}

// Looks for the record whose order fields hold the values typed since SetKey. At most ten fields
// take part, and a table with no order returns false without searching.
bool TTB::GotoKey()
{
    QStringList campos = CamposDaOrdem(indexFieldNames_);
    if (campos.size() > 10)
        campos = campos.mid(0, 10);
    // The key values must be collected before Cancel, which leaves the key state and discards
    // them.
    std::vector<Variant> valores;
    for (const QString& c : campos)
        valores.push_back(FieldByName(c)->Value());
    if (State() == dsSetKey)
        Cancel();
    return !campos.isEmpty() && Locate(campos.join(u';'), valores);
}

// The position is kept inside the table as the text of its primary key values, and the bookmark
// handed back is empty. There is thus one position per table, and a new call replaces the last.
TBookmark TTB::GetBookmark()
{
    xRegTbookmar_ = RetornaValoresIndicePrimario();
    return {};
}

void TTB::GotoBookMark(const TBookmark& xreg)
{
    (void)xreg;
    // Text made only of separators and spaces, such as ";;", holds no key value, so the table
    // stays where it is.
    if (QString(xRegTbookmar_).remove(u';').trimmed().isEmpty())
        return;
    const QStringList chave = IndicePrimario().split(u';').mid(0, 99);
    const QStringList valores = xRegTbookmar_.split(u';').mid(0, 99);
    // Names and values are paired up to the shorter list, so Locate receives as many values as
    // fields.
    const int n = std::min(chave.size(), valores.size());
    std::vector<Variant> v;
    for (int i = 0; i < n; ++i)
        v.emplace_back(valores[i]);
    Locate(chave.mid(0, n).join(u';'), v);
}

namespace {

// Null, a negative number or an empty text stands for any value.
bool Significativo(const Variant& v)
{
    switch (v.Kind()) {
    case VariantKind::Empty:
    case VariantKind::Null:
        return false;
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::Double:
        // Zero is a real value to look for; -1 matches anything.
        return v.AsDouble() >= 0;
    case VariantKind::String:
        return !v.AsString().isEmpty();
    default:
        return true;
    }
}

// The same value, numbers compared by value and a text against a number by its reading.
bool MesmoValor(const Variant& campo, const Variant& valor)
{
    // A null field matches no value. LocateTB lets wildcards through before calling this, so null
    // never has to equal null here.
    if (campo.IsNullOrEmpty())
        return false;
    if (campo.IsNumeric() || valor.IsNumeric()) {
        try {
            // Text "007" equals the number 7. Text that cannot be read as a number raises an
            // exception, which counts as a difference.
            return campo.AsDouble() == valor.AsDouble();
        } catch (const Exception&) {
            return false;
        }
    }
    return campo.AsString() == valor.AsString();
}

} // namespace

bool TTB::LocateTB(const QString& pString, const Variant& pVariant)
{
    // One value, compared with every listed field.
    const int n = static_cast<int>(pString.split(u';', Qt::SkipEmptyParts).size());
    return LocateTB(pString, std::vector<Variant>(static_cast<size_t>(std::max(n, 1)), pVariant));
}

// Walks the rows from the first and stops on the first where every field matches. Searching
// COD_EMPRESA;NOME for -1 and ANA finds the first ANA of whatever company. With no field listed,
// the first row matches. When nothing does, the table is left at its end, not at the row it
// started from.
bool TTB::LocateTB(const QString& pString, const std::vector<Variant>& pVariant)
{
    QStringList campos;
    for (const QString& c : pString.split(u';'))
        if (!c.trimmed().isEmpty())
            campos.append(c.trimmed().toUpper());
    std::vector<TField*> fields;
    for (const QString& c : campos)
        fields.push_back(FieldByName(c));
    // Read before the controls are turned off, so that a caller who had already turned them off
    // does not get them back on too early.
    const bool desligou = !controlesDesligados_;
    DisableControlsTB();
    TRestore volta([&] {
        if (desligou)
            EnableControlsTB();
    });
    // Fields beyond the values supplied get null, which Significativo treats as matching anything.
    auto valor = [&](size_t i) { return i < pVariant.size() ? pVariant[i] : Variant::Null(); };
    First();
    while (!Eof()) {
        bool casa = true;
        for (size_t i = 0; i < fields.size() && casa; ++i) {
            const Variant v = valor(i);
            casa = !Significativo(v) || MesmoValor(fields[i]->Value(), v);
        }
        if (casa)
            return true;
        Next();
    }
    return false;
}
