// Helpers shared by the framework data tests.
#pragma once
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/sql/QtSqlConnection.h"
#include "platform/sql/RecordingConnection.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Supplies the data tests with connection factories for TQORConnection, a recorder of dialogs and
// a file writer. Both factories wrap what they create in TConexaoContada, which passes calls on to
// a shared connection. Each factory lambda captures the address of its struct, so the struct must
// stay in place and outlive any connection that may still call it.
inline QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Forwards to a real connection and keeps the text of every statement, so tests can
// count what a step asked of the database.
class TConexaoContada : public TSqlConnection
{
public:
    TConexaoContada(std::shared_ptr<TSqlConnection> real, std::shared_ptr<QStringList> log)
        : real_(std::move(real)), log_(std::move(log)) {}

    TSqlEngine Engine() const override { return real_->Engine(); }
    const TSqlDialect& Dialect() const override { return real_->Dialect(); }
    void Open() override { real_->Open(); }
    void Close() override { real_->Close(); }
    bool Connected() const override { return real_->Connected(); }
    TSqlResult Query(const QString& sql, const TSqlParams& params = {}) override
    {
        // Noted before the call, so a statement that fails is counted too. Parameter values are
        // not kept.
        log_->append(sql);
        return real_->Query(sql, params);
    }
    int Execute(const QString& sql, const TSqlParams& params = {}) override
    {
        log_->append(sql);
        return real_->Execute(sql, params);
    }
    void StartTransaction() override { real_->StartTransaction(); }
    void Commit() override { real_->Commit(); }
    void Rollback() override { real_->Rollback(); }
    bool InTransaction() const override { return real_->InTransaction(); }
    // This and the two lookups below bypass the log, so SQL they cause in the wrapped connection
    // is not counted.
    QStringList TableNames() override { return real_->TableNames(); }
    std::vector<TSqlColumn> TableColumns(const QString& t) override { return real_->TableColumns(t); }
    QStringList PrimaryKey(const QString& t) override { return real_->PrimaryKey(t); }

private:
    // Shared, since TFabricaGravadora keeps its own reference to the recorder wrapped here.
    std::shared_ptr<TSqlConnection> real_;
    std::shared_ptr<QStringList> log_;
};

// A connection factory opening Qt Sql connections with fixed settings; every statement
// lands in Log.
struct TFabricaFixa
{
    TSqlConnectionSettings Settings;
    // One list for all connections of this factory, so statements add up across reconnects.
    std::shared_ptr<QStringList> Log = std::make_shared<QStringList>();
    // Counts the connections created, not calls to Open.
    int Aberturas = 0;

    TFabricaConexaoSql Fabrica()
    {
        // Driver name and parameters are ignored; Settings alone decides what is opened.
        return [this](const QString&, const QStringList&) -> std::unique_ptr<TSqlConnection> {
            ++Aberturas;
            return std::make_unique<TConexaoContada>(std::make_unique<TQtSqlConnection>(Settings), Log);
        };
    }
};

// A factory handing out recording connections; each stays readable after the
// connection that used it let it go.
struct TFabricaGravadora
{
    // Read when a connection is created, so a change affects the next one and not those already
    // handed out.
    TSqlEngine Engine = TSqlEngine::SqlServer;
    // Runs before the connection is handed over, so its answers are ready for the statements of
    // Open. It may be left empty.
    std::function<void(TRecordingConnection&)> Prepara;
    // Owning every recorder here is what keeps Ultima valid after the connection has been dropped.
    std::vector<std::shared_ptr<TRecordingConnection>> Todas;
    TRecordingConnection* Ultima = nullptr;
    QString UltimoDriver;
    QStringList UltimosParams;

    TFabricaConexaoSql Fabrica()
    {
        return [this](const QString& driver, const QStringList& params) -> std::unique_ptr<TSqlConnection> {
            auto c = std::make_shared<TRecordingConnection>(Engine);
            if (Prepara)
                Prepara(*c);
            Todas.push_back(c);
            Ultima = c.get();
            UltimoDriver = driver;
            UltimosParams = params;
            // The wrapper's log is thrown away, because the recorder keeps the calls itself.
            return std::make_unique<TConexaoContada>(c, std::make_shared<QStringList>());
        };
    }
};

// Records the dialogs shown while it lives.
class TDialogosGravados
{
public:
    TDialogosGravados() : previous_(SetDialogService(rec_)) {}
    // Puts the earlier service back, so nested recorders have to end in reverse order, as local
    // variables do.
    ~TDialogosGravados() { SetDialogService(previous_); }
    TRecordingDialogService& operator*() { return *rec_; }
    TRecordingDialogService* operator->() { return rec_.get(); }

private:
    // Must stay above previous_: members are initialised in declaration order, and the initialiser
    // of previous_ already passes rec_ on.
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
    std::shared_ptr<TDialogService> previous_;
};

// Creates missing folders and replaces existing content, so an empty array leaves an empty file.
inline void GravaArquivo(const QString& caminho, const QByteArray& conteudo)
{
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(conteudo);
}

} // namespace testsupport
