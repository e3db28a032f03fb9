// TTB: numbering from the counter table TGENERAT, giving a number back and moving counters forward.
#include "Framework/data/TB.h"
#include "Framework/data/TBGravacao.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

namespace {

// Two stations advancing the same counter at once: the loser's statement fails (update
// conflict) and is tried again in a fresh transaction, at least this many times and for at
// least this long: on a busy server one station can lose many times in a row.
constexpr int kTentativasContador = 50;
constexpr std::chrono::seconds kPrazoContador{10};
// TGENERAT.TABELA is sized for this many characters; a longer key would be cut by the driver.
constexpr int kTamanhoChave = 150;

const QString SqlLeContador =
    QStringLiteral("SELECT * FROM TGENERAT WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA");
const QString SqlAvancaContador = QStringLiteral(
    "UPDATE TGENERAT SET VALOR = COALESCE(VALOR, 0) + 1 WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA");
const QString SqlGravaContador =
    QStringLiteral("UPDATE TGENERAT SET  VALOR = :VALOR WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA");
const QString SqlCriaContador =
    QStringLiteral("INSERT INTO TGENERAT (COD_EMPRESA,TABELA,VALOR) VALUES (:COD_EMPRESA, :TABELA, 1)");
// Moves a counter forward only: another station may already have gone past the value.
const QString SqlEmpurraContador = QStringLiteral(
    "UPDATE TGENERAT SET VALOR = :VALOR WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA AND "
    "(VALOR IS NULL OR VALOR < :VALOR)");
const QString SqlCriaContadorCom =
    QStringLiteral("INSERT INTO TGENERAT (COD_EMPRESA,TABELA,VALOR) VALUES (:COD_EMPRESA, :TABELA, :VALOR)");
// Gives the deleted number back only while it is still the counter's value.
const QString SqlDevolveContador = QStringLiteral(
    "UPDATE TGENERAT SET VALOR = :VALOR WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA AND VALOR = :ATUAL");

TSqlParams ParamsContador(int empresa, const QString& chave)
{
    return {{QStringLiteral("COD_EMPRESA"), Variant(empresa), ftInteger},
            {QStringLiteral("TABELA"), Variant(chave), ftString}};
}

TSqlParams ParamsContador(int empresa, const QString& chave, int valor)
{
    TSqlParams p = ParamsContador(empresa, chave);
    p.insert(p.begin(), {QStringLiteral("VALOR"), Variant(valor), ftInteger});
    return p;
}

std::optional<int> ValorDaLinha(const TSqlResult& r)
{
    if (r.Rows.empty())
        return std::nullopt;
    for (size_t i = 0; i < r.Columns.size() && i < r.Rows.front().size(); ++i)
        if (r.Columns[i].Name.compare(QLatin1String("VALOR"), Qt::CaseInsensitive) == 0)
            return r.Rows.front()[i].IsNullOrEmpty() ? 0 : r.Rows.front()[i].AsInteger();
    return 0;
}

} // namespace

// The counters' own attachment to the database of a connection: every counter statement
// runs there in a transaction begun and ended here, so no caller's transaction is ever
// committed or rolled back by numbering, and a number handed out is committed at once.
class TContadorTB
{
public:
    // Runs trabalho in a transaction of its own and commits it; a failed attempt is rolled
    // back and tried again until both kTentativasContador and kPrazoContador are spent.
    template <class Trabalho>
    auto Executa(TQORConnection& origem, const QString& chave, Trabalho trabalho)
    {
        QString ultimoErro;
        const auto inicio = std::chrono::steady_clock::now();
        int tentativa = 1;
        for (;; ++tentativa) {
            TSqlConnection& sql = Conexao(origem);
            try {
                sql.StartTransaction();
                auto resultado = trabalho(sql);
                sql.Commit();
                return resultado;
            } catch (const ESqlError& e) {
                ultimoErro = e.Message();
                Desfaz(e.Kind() == TSqlErrorKind::ConnectionLost);
            } catch (...) {
                Desfaz(false);
                throw;
            }
            if (tentativa >= kTentativasContador && std::chrono::steady_clock::now() - inicio >= kPrazoContador)
                break;
            // Lets the station that won the row finish before the next attempt.
            thread_local std::minstd_rand sorteio{std::random_device{}()};
            std::this_thread::sleep_for(
                std::chrono::milliseconds(1 + sorteio() % static_cast<unsigned>(std::min(tentativa, 20))));
        }
        throw Exception(QStringLiteral("Não foi possível atualizar o contador %1 após %2 tentativas: %3")
                            .arg(chave)
                            .arg(tentativa)
                            .arg(ultimoErro));
    }

private:
    TSqlConnection& Conexao(TQORConnection& origem)
    {
        if (sql_ && (origem_ != &origem || vivo_.expired() || !sql_->Connected()))
            Fecha();
        if (!sql_) {
            if (!origem.FabricaConexao())
                throw Exception(QStringLiteral("Nenhum driver de banco de dados configurado"));
            std::unique_ptr<TSqlConnection> nova = origem.FabricaConexao()(origem.DriverName(), origem.Params());
            nova->Open();
            sql_ = std::move(nova);
            origem_ = &origem;
            vivo_ = origem.AliveToken();
        }
        return *sql_;
    }

    void Desfaz(bool perdida)
    {
        try {
            if (sql_ && sql_->Connected() && sql_->InTransaction())
                sql_->Rollback();
        } catch (...) {
            perdida = true;
        }
        if (perdida)
            Fecha();
    }

    void Fecha()
    {
        try {
            if (sql_ && sql_->Connected())
                sql_->Close();
        } catch (...) {
        }
        sql_.reset();
    }

public:
    ~TContadorTB() { Fecha(); }

private:
    std::unique_ptr<TSqlConnection> sql_;
    TQORConnection* origem_ = nullptr;
    std::weak_ptr<void> vivo_;
};

TQORConnection* TTB::ConexaoContador() const
{
    if (prop_Thread)
        return Connection();
    return XConexao ? XConexao : Connection();
}

bool TTB::TemCampoEmpresa() const
{
    TQORConnection* c = Connection();
    if (!c)
        return false;
    return c->PosCampo(TabelaSemDB(), QStringLiteral("cod_empresa")) >= 0 ||
           c->PosCampo(TabelaSemDB(), QStringLiteral("u_cod_empresa")) >= 0;
}

int TTB::EmpresaDoRegistro(bool IgnoraEmpresa) const
{
    if (IgnoraEmpresa)
        return 1;
    const TField* f = Active() ? FindField(NomeCampoCodEmpresa()) : nullptr;
    const int empresa = f && !f->IsNull() ? f->AsInteger() : 0;
    return empresa == 0 ? 1 : empresa;
}

QString TTB::ChaveContador(bool pAutoInc)
{
    QString chave = TabelaSemDB();
    if (pAutoInc) {
        chave += autoInc_;
    } else if (TTB* m = MestreTB(); m && !prop_IngoraRelacionamentoIncremento) {
        chave += m->RetornaValoresIndicePrimario();
    }
    if (chave.size() > kTamanhoChave)
        throw Exception(QStringLiteral("Chave do contador com mais de %1 caracteres: %2").arg(kTamanhoChave).arg(chave));
    return chave;
}

int TTB::IncrementoGenerico(bool pAutoInc)
{
    try {
        const QString campo = (pAutoInc ? autoInc_ : autoIncremento_).trimmed();
        if (campo.isEmpty())
            return -1;
        int numero = 0;
        if (prop_AutoIncrementoRelacionado) {
            numero = Maximo(autoIncremento_, QString(), false).AsInteger() + 1;
        } else {
            if (!TemCampoEmpresa())
                return 0;
            TQORConnection* c = ConexaoContador();
            if (!c)
                throw Exception(QStringLiteral("Connection não definido para ") + Name());
            const int empresa = EmpresaDoRegistro(!pAutoInc && prop_IgnoraEmpresaIncremento);
            const QString chave = ChaveContador(pAutoInc);
            const bool podeCriar = !(chave == QLatin1String("TPRO_PRO") && empresa != 1);
            if (!contador_)
                contador_ = std::make_shared<TContadorTB>();
            // Advanced first and read afterwards in the same transaction: the row stays
            // locked until the commit, so two stations never read the same value.
            const std::optional<int> r = contador_->Executa(*c, chave, [&](TSqlConnection& sql) -> std::optional<int> {
                const TSqlParams p = ParamsContador(empresa, chave);
                if (sql.Execute(SqlAvancaContador, p) != 0)
                    if (const std::optional<int> v = ValorDaLinha(sql.Query(SqlLeContador, p)))
                        return v;
                if (!podeCriar)
                    return std::nullopt;
                sql.Execute(SqlCriaContador, p);
                return 1;
            });
            if (!r)
                return 0;
            numero = *r;
        }
        if (DepoisIncremento)
            DepoisIncremento(this, numero);
        return numero;
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error Message: ") + e.Message());
    }
}

void TTB::ArrumaIncrementos()
{
    if (autoIncremento_.trimmed().isEmpty())
        return;
    TQORConnection* c = ConexaoContador();
    if (!c || !Connection())
        throw Exception(QStringLiteral("Connection não definido para ") + Name());
    const int empresa = EmpresaDoRegistro(false);
    const QString chave = TabelaSemDB();
    const TSqlResult r = Consulta(Connection(),
                                  QStringLiteral("select max(") + autoIncremento_ + QStringLiteral(") as maximo from ") +
                                      TabelaSemDB() + QStringLiteral(" where ") + NomeCampoCodEmpresa() +
                                      QStringLiteral(" = :cod_empresa"),
                                  {{QStringLiteral("cod_empresa"), Variant(empresa), ftInteger}});
    const Variant maximo = r.Rows.empty() || r.Rows.front().empty() ? Variant::Null() : r.Rows.front().front();
    const int valor = (maximo.IsNullOrEmpty() ? 0 : maximo.AsInteger()) + 1;
    if (!contador_)
        contador_ = std::make_shared<TContadorTB>();
    contador_->Executa(*c, chave, [&](TSqlConnection& sql) {
        // A counter created here starts where the data is, like one brought up to it.
        if (sql.Execute(SqlGravaContador, ParamsContador(empresa, chave, valor)) == 0)
            sql.Execute(SqlCriaContadorCom, ParamsContador(empresa, chave, valor));
        return true;
    });
}

// Remembers the number of the record being deleted; it goes back once the delete is applied.
void TTB::DevolveIncremento()
{
    if (autoIncremento_.trimmed().isEmpty() || !TemCampoEmpresa())
        return;
    const TField* f = FindField(autoIncremento_);
    if (!f || f->IsNull())
        return;
    devolucoes_.push_back({f->AsInteger(), EmpresaDoRegistro(false), ChaveContador(false)});
}

// Gives back the numbers of the deletes a save applied. Inside the caller's transaction
// they go back in it (a rollback takes both back); a save of its own gives them back once
// committed, on the counters' attachment: no save holds the counter row locked.
void TTB::EntregaDevolucoes(TGravacaoTB& Gravacao, std::vector<TDevolucao> Lista)
{
    if (Lista.empty())
        return;
    if (!Gravacao.TransacaoPropria()) {
        DevolveIncrementos(Lista, true);
        return;
    }
    Gravacao.DepoisDeConfirmar([this, vivo = AliveToken(), Lista = std::move(Lista)] {
        if (!vivo.expired())
            DevolveIncrementos(Lista, false);
    });
}

void TTB::DevolveIncrementos(const std::vector<TDevolucao>& Lista, bool NaTransacao)
{
    TQORConnection* tabela = Connection();
    TQORConnection* c = XConexao ? XConexao : tabela;
    if (!c)
        return;
    for (const TDevolucao& d : Lista) {
        TSqlParams p = ParamsContador(d.Empresa, d.Chave, d.Numero - 1);
        p.push_back({QStringLiteral("ATUAL"), Variant(d.Numero), ftInteger});
        if (NaTransacao && tabela && tabela->InTransaction()) {
            tabela->SqlConnection().Execute(SqlDevolveContador, p);
            continue;
        }
        if (!contador_)
            contador_ = std::make_shared<TContadorTB>();
        contador_->Executa(*c, d.Chave, [&](TSqlConnection& sql) { return sql.Execute(SqlDevolveContador, p); });
    }
    FechaMensagem();
}

void TTB::AvancaContador(const QString& Chave, int Empresa, int Valor)
{
    TQORConnection* c = ConexaoContador();
    if (!c)
        throw Exception(QStringLiteral("Connection não definido para ") + Name());
    if (!contador_)
        contador_ = std::make_shared<TContadorTB>();
    contador_->Executa(*c, Chave, [&](TSqlConnection& sql) {
        const TSqlParams p = ParamsContador(Empresa, Chave, Valor);
        if (sql.Execute(SqlEmpurraContador, p) == 0 && !ValorDaLinha(sql.Query(SqlLeContador, ParamsContador(Empresa, Chave))))
            sql.Execute(SqlCriaContadorCom, p);
        return true;
    });
    FechaMensagem();
}

Variant TTB::MaiorNumero(const QString& Campo)
{
    QString sql = QStringLiteral("select max(") + Campo + QStringLiteral(") as maximo from ") + TabelaSemDB();
    TSqlParams p;
    if (prop_IngoraRelacionamentoIncremento) {
        sql += QStringLiteral(" where ") + NomeCampoCodEmpresa() + QStringLiteral(" = :cod_empresa");
        p.push_back({QStringLiteral("cod_empresa"), Variant(EmpresaDoRegistro(false)), ftInteger});
    } else if (const QString ligacao = CondicaoMestre(); !ligacao.isEmpty()) {
        sql += QStringLiteral(" where  ") + ligacao;
    }
    const TSqlResult r = Consulta(Connection(), sql, p);
    return r.Rows.empty() || r.Rows.front().empty() ? Variant::Null() : r.Rows.front().front();
}
