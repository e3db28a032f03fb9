// A table's fields, created from the data dictionary at its first open.
#include "Framework/data/TBCampos.h"

#include "Framework/functions/TextoRtf.h"
#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesTexto.h"
#include "platform/dataset/Restore.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

#include <map>

namespace {

// Creates a table's fields from its dictionary entry and keeps text marked for it in upper case.
// The old lookup state is cleared first, then the selected names are checked, and each wanted
// column is made twice: on the internal query and on the table itself. The second field alone is
// entered in the name lists and registered for lookups. One vocabulary decides the field types.
// The two field classes do their upper-casing in Change, guarded by a flag they share through
// TDadosCampoZEQ.
Q_LOGGING_CATEGORY(lcCampos, "zeq.tb.campos")

// Rich text is made plain first: upper-cased as it is, its control words would break.
template <class Campo>
void Maiusculas(Campo& c, bool Rtf)
{
    // SetAsString below can raise Change again; the flag makes that inner call return here instead
    // of rewriting without end.
    if (!c.Maiusculo || c.PassandoPeloValidate)
        return;
    c.PassandoPeloValidate = true;
    // Clears the flag on an exception as well, or the field would stop upper-casing for good.
    TRestore limpa([&c] { c.PassandoPeloValidate = false; });
    const QString atual = Rtf ? c.AsString() : c.Text();
    const QString maiusculo = Maiusculo(Rtf ? RTFParaTexto(atual) : atual);
    // Written only when it differs. For rich text the comparison is with the marked-up original,
    // so the field ends up holding plain text.
    if (maiusculo != atual)
        c.SetAsString(maiusculo);
}

// Several dictionary types share one field type: the ftSistema kinds and ftCurrency are all
// ftFloat and differ later by display format, and ftAutoInc is a plain integer. ftAggregate is
// absent because it gets a field class of its own.
const std::map<QString, TFieldType>& Vocabulario()
{
    static const std::map<QString, TFieldType> v = {
        {"ftString", ftWideString}, {"ftGUID", ftWideString}, {"ftBlob", ftBlob},
        {"ftSmallint", ftSmallint}, {"ftInteger", ftInteger}, {"ftWord", ftWord},
        {"ftBoolean", ftBoolean}, {"ftFloat", ftFloat}, {"ftSistemaFloatVlUnitario", ftFloat},
        {"ftSistemaFloatPercentual", ftFloat}, {"ftSistemaFloatQuantidade", ftFloat},
        {"ftSistemaFatorConversao", ftFloat}, {"ftSistemaFloatDecimal4", ftFloat},
        {"ftCurrency", ftFloat}, {"ftBCD", ftBCD}, {"ftDate", ftDate}, {"ftTime", ftTime},
        {"ftDateTime", ftTimeStamp}, {"ftBytes", ftBytes}, {"ftVarBytes", ftVarBytes},
        {"ftAutoInc", ftInteger}, {"ftMemo", ftMemo}, {"ftGraphic", ftGraphic}, {"ftFmtMemo", ftBlob},
        {"ftTypedBinary", ftTypedBinary}, {"ftLargeInt", ftLargeint}, {"ftADT", ftADT},
        {"ftReference", ftReference}, {"ftDataSet", ftDataSet},
    };
    return v;
}

// The type as the vocabulary spells it, matching another letter case too.
QString TipoDoVocabulario(const QString& Tipo)
{
    // An exact spelling wins without a log line. "FTSTRING" is taken as "ftString" with a warning,
    // and an unknown word comes back unchanged for the caller to refuse.
    if (Vocabulario().count(Tipo) || Tipo == QLatin1String("ftAggregate"))
        return Tipo;
    for (const auto& [nome, tipo] : Vocabulario())
        if (nome.compare(Tipo, Qt::CaseInsensitive) == 0) {
            qCWarning(lcCampos) << "dictionary type" << Tipo << "taken as" << nome;
            return nome;
        }
    if (Tipo.compare(QLatin1String("ftAggregate"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("ftAggregate");
    return Tipo;
}

// A plain column name, not an expression such as "COUNT(*)" or "NOME AS N".
bool NomeDeColuna(const QString& Item)
{
    // A qualified name such as "T.NOME" fails as well because of its dot, so it is not checked
    // against the dictionary.
    static const QRegularExpression nome(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return nome.match(Item).hasMatch();
}

QString MascaraSistema(const QString& Tipo)
{
    // Masks are read when the field is made; a later change to TPrecisaoDecimal does not reach
    // existing fields.
    if (Tipo == QLatin1String("ftSistemaFloatVlUnitario"))
        return TPrecisaoDecimal::MascaraValor;
    if (Tipo == QLatin1String("ftSistemaFloatPercentual"))
        return TPrecisaoDecimal::MascaraPercentual;
    if (Tipo == QLatin1String("ftSistemaFloatQuantidade"))
        return TPrecisaoDecimal::MascaraQuantidade;
    if (Tipo == QLatin1String("ftSistemaFatorConversao"))
        return TPrecisaoDecimal::MascaraFatorConversao;
    if (Tipo == QLatin1String("ftSistemaFloatDecimal4"))
        return TPrecisaoDecimal::MascaraDecimal4;
    return {};
}

} // namespace

void TZEQWideStringField::Change()
{
    // Upper-cased before the inherited Change, so what that call sets off already sees the final
    // value.
    Maiusculas(*this, false);
    TWideStringField::Change();
}

void TZEQBlobField::Change()
{
    Maiusculas(*this, true);
    TBlobField::Change();
}

bool CampoEmMaiusculas(const TField* Campo)
{
    // Blob fields fail this cast, so the answer is false for them even while they are being
    // rewritten.
    auto* s = dynamic_cast<const TZEQWideStringField*>(Campo);
    return s && s->PassandoPeloValidate;
}

TFieldType TipoCampoDoDicionario(const QString& Tipo, TTipoBanco Banco)
{
    const QString t = TipoDoVocabulario(Tipo);
    const auto it = Vocabulario().find(t);
    if (it == Vocabulario().end())
        return ftUnknown;
    // On these databases time-only columns become time stamps too: ftTime gives ftTimeStamp on
    // tbODBC, but stays ftTime on tbMySQL.
    const bool carimbo = Banco == tbSQLServer || Banco == tbODBC || Banco == tbOracle;
    if ((it->second == ftDate || it->second == ftTime) && carimbo)
        return ftTimeStamp;
    return it->second;
}

void TTB::CriaCamposDicionario()
{
    const TSTabela* t = TabelaDicionario();
    // A table outside the dictionary is left exactly as it was, lookups included.
    if (!t)
        return;
    // Fields made again without lookups must not keep filling the old ones.
    if (lookupDefs_->Active())
        lookupDefs_->EmptyDataSet();
    gruposLookup_.clear();
    origensLookup_.clear();
    // An empty selection list means that all dictionary columns are wanted.
    const bool todos = nomesSelect_.isEmpty();
    const TTipoBanco banco = internal_->XTpBanco();
    // A selected column the dictionary lacks would be fetched and silently get no field.
    for (const QString& nome : nomesSelect_) {
        if (!NomeDeColuna(nome))
            continue;
        const bool conhecido = std::any_of(t->Campos.begin(), t->Campos.end(), [&nome](const TSatrib& a) {
            return a.Campo.compare(nome, Qt::CaseInsensitive) == 0;
        });
        if (!conhecido)
            throw Exception(QStringLiteral("Erro no cria campo Self.Name=") + Name() + QStringLiteral(" TabelaName = ") +
                            TabelaSemDB() + QStringLiteral(" campo = ") + nome + QStringLiteral(" Tipo =  Tamanho 0: ") +
                            QStringLiteral("Campo não contrado ") + TabelaSemDB() + u' ' + nome);
    }
    for (size_t pos = 0; pos < t->Campos.size(); ++pos) {
        const TSatrib& a = t->Campos[pos];
        // This match is exact against an upper-cased name, so nomesSelect_ has to hold its names
        // in upper case; the check above is more lenient.
        if (!todos && !nomesSelect_.contains(a.Campo.toUpper()))
            continue;
        const QString tipo = TipoDoVocabulario(a.Tipo);
        const TFieldType ft = TipoCampoDoDicionario(tipo, banco);
        // ftAggregate has no entry in the vocabulary either, but must pass, since its field is
        // built separately below.
        if (ft == ftUnknown && tipo != QLatin1String("ftAggregate")) {
            qCWarning(lcCampos) << "no field for" << TabelaSemDB() << a.Campo << "of type" << a.Tipo;
            continue;
        }
        for (TDataSet* alvo : {static_cast<TDataSet*>(internal_), static_cast<TDataSet*>(this)}) {
            const bool naTabela = alvo == this;
            try {
                std::unique_ptr<TField> f;
                if (tipo == QLatin1String("ftString") || tipo == QLatin1String("ftGUID") ||
                    tipo == QLatin1String("ftBlob")) {
                    // The extra data is a second base class that a TField pointer does not show,
                    // so its address is taken before ownership moves to f.
                    TDadosCampoZEQ* dados = nullptr;
                    if (tipo == QLatin1String("ftBlob")) {
                        auto b = std::make_unique<TZEQBlobField>();
                        dados = b.get();
                        f = std::move(b);
                    } else {
                        auto s = std::make_unique<TZEQWideStringField>();
                        dados = s.get();
                        f = std::move(s);
                    }
                    dados->PosTabela = xPosTabela;
                    // The position counts in the dictionary's column list, not among the fields
                    // made: if just the third column is selected, PosCampo is 2 while the field is
                    // the first.
                    dados->PosCampo = static_cast<int>(pos);
                    dados->Maiusculo = a.Mascara == QLatin1String("*!");
                } else if (tipo == QLatin1String("ftAggregate") && a.TabelaLookup.trimmed().isEmpty()) {
                    f = std::make_unique<TAggregateField>();
                } else {
                    f = CreateFieldForType(ft);
                }
                f->SetTag(-1);
                const QString nome = NomeCampoDaColuna(a.Campo);
                f->SetFieldName(nome);
                f->SetName(nome);
                if (f->FieldKind() == fkAggregate) {
                    // For aggregates the dictionary's default value column holds the expression.
                    f->SetExpression(a.ValorPadrao);
                    f->SetActive(true);
                    f->SetVisible(true);
                }
                // The column type and the Incremento mark are noted separately, in autoInc_ and
                // autoIncremento_, and one column may set both.
                if (tipo.toUpper() == QLatin1String("FTAUTOINC"))
                    autoInc_ = nome;
                if (f->FieldKind() == fkData && !IsDateTimeFieldType(ft) && ft != ftBoolean)
                    f->SetSize(a.Tamanho);
                f->SetDisplayLabel(a.Descricao);
                if (tipo == QLatin1String("ftFloat") && !a.Mascara.trimmed().isEmpty())
                    f->SetDisplayFormat(a.Mascara);
                // The ftSistema types take the shared mask whatever the column's own Mascara says;
                // that one is used for plain ftFloat.
                if (const QString m = MascaraSistema(tipo); !m.isEmpty())
                    f->SetDisplayFormat(m);
                if (tipo == QLatin1String("ftCurrency"))
                    f->SetCurrency(true);
                if (a.Incremento == 1)
                    autoIncremento_ = nome;
                // Taken out of the where part, non-key columns do not help to find the row when an
                // update is sent; the key columns identify it.
                if (!a.Chave)
                    f->SetProviderFlags(f->ProviderFlags() & ~TProviderFlags(pfInWhere));
                TField* criado = alvo->AddField(std::move(f));
                // The name lists and the lookup must be filled once per column, so the internal
                // query's field stops here.
                if (!naTabela)
                    continue;
                // Replaces the tag of -1 with the number the lookup was registered under.
                if (!a.TabelaLookup.trimmed().isEmpty())
                    criado->SetTag(RegistraLookup(criado, a));
                campos_.append(nome);
                // Blobs and lookup columns stay out of the log list.
                if (tipo != QLatin1String("ftBlob") && a.TabelaLookup.trimmed().isEmpty())
                    camposLog_.append(nome);
                if (a.Visivel)
                    camposVisiveis_.append(nome);
            } catch (const Exception&) {
                // Names the table, column, type and size so the dictionary row can be found.
                // Fields added before the failure remain.
                throw Exception(QStringLiteral("Erro no cria campo Self.Name=") + Name() + QStringLiteral(" TabelaName = ") +
                                TabelaSemDB() + QStringLiteral(" campo = ") + a.Campo + QStringLiteral(" Tipo = ") + a.Tipo +
                                QStringLiteral(" Tamanho ") + QString::number(a.Tamanho));
            }
        }
    }
}
