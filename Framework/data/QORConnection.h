// TQORConnection and TConnection: the framework's one database connection, its alias and dictionary.
#pragma once
#include "Framework/data/AliasFile.h"
#include "Framework/functions/TabelasSistema.h"
#include "Framework/functions/TipoBanco.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TSQLQuery;

// Builds the driver connection for a driver name ("FB", "MSSQL", "ODBC") and its
// ordered "key=value" parameters. Tests put a recording or SQLite connection in its place.
using TFabricaConexaoSql =
    std::function<std::unique_ptr<TSqlConnection>(const QString& DriverName, const QStringList& Params)>;

// A field whose looked-up value is copied again when the looked-up row changes.
struct TCampoLookupGeral
{
    QString TabelaLookup;
    QString RetornoCampoLookup;
};

// The framework's database connection: driver settings from a named alias of the alias
// file, the kind of database it speaks to, the SQL Server preparation on connecting, the
// process-wide data dictionary, a statement runner with its own transaction, and a few
// catalogue queries. User-interface thread only.
//
// Properties are registered under their designer names (`_Alias`, `_CaminhoDoIni`, ...);
// in C++ they read prop_X() and are set with SetProp_X().
class TQORConnection : public TComponent
{
    class TProxy;

public:
    explicit TQORConnection(TComponent* Owner = nullptr);
    ~TQORConnection() override;

    // --- designer properties ---
    bool prop_AliasPeloEXE() const { return aliasPeloExe_; } // kept for stored forms
    void SetProp_AliasPeloEXE(bool v) { aliasPeloExe_ = v; }
    const QString& prop_Alias() const { return alias_; }
    // Applies the alias: driver and parameters from its section. Does not connect.
    void SetProp_Alias(const QString& Alias);
    bool prop_LogAtivo() const { return false; } // kept for stored forms; stores nothing
    void SetProp_LogAtivo(bool) {}
    bool prop_ExibeMsgErroExecuteDirect() const { return exibeMsgErro_; }
    void SetProp_ExibeMsgErroExecuteDirect(bool v) { exibeMsgErro_ = v; }
    QString prop_CaminhoDoIni() { return GetIniPath(); }
    bool prop_CarregarTabelasSistema() const { return carregarTabelas_; }
    void SetProp_CarregarTabelasSistema(bool v) { carregarTabelas_ = v; }

    // --- the platform connection ---
    const QString& DriverName() const { return driverName_; }
    void SetDriverName(const QString& v) { driverName_ = v; }
    // Ordered "key=value" driver parameters. They hold the password: never log them.
    QStringList& Params() { return params_; }
    const QStringList& Params() const { return params_; }
    QString ParamValue(const QString& Key) const; // case-insensitive key; empty when absent
    bool LoginPrompt() const { return false; }
    // Automatic commit: a transaction this connection starts for a single
    // statement is committed after it.
    bool TxAutoCommit() const { return autoCommit_; }
    void SetTxAutoCommit(bool v) { autoCommit_ = v; }

    bool Connected() const;
    // Connecting never raises: a failure shows the connection dialog and leaves it closed.
    void SetConnected(bool v);
    void Open() { SetConnected(true); }
    void Close();

    bool InTransaction() const;
    void StartTransaction(); // unless one is active
    void StartTransactionZEQ(); // likewise, except on tbInterbase
    void Commit();
    void Rollback();

    // The driver connection; ESqlError when not connected.
    TSqlConnection& SqlConnection() const;
    // What queries bind to: one object for this connection's whole life, reaching the
    // driver connection of the moment (so reconnecting leaves no query dangling); every
    // call raises ESqlError while closed.
    TSqlConnection* DriverConnection() const { return proxy_.get(); }
    Variant ExecSQLScalar(const QString& Sql, const TSqlParams& Params = {});

    // Runs one statement in a transaction of its own when the caller has none (committed
    // or rolled back here); inside the caller's transaction it neither commits nor rolls
    // back. A DELETE touching TSOL_MAX_OS is written to the system log first. Failures are
    // silent (false) unless prop_ExibeMsgErroExecuteDirect. On tbInterbase a bare
    // "commit" is skipped.
    bool ExecuteDirect(const QString& Sql, const TSqlParams& Params = {});
    // The same for a query whose statement is set (it stays the caller's).
    bool ExecuteDirect(TSQLQuery& Query);
    void Execute(); // not for use: shows "nao usar"
    void CloseDataSets() {}

    // --- kind of database ---
    // From the cache, else the "TipoBanco" key of the alias (or of the "QOR" section of
    // Arquivo when given).
    TTipoBanco TipoBanco(const QString& Arquivo = QString());
    QString TipoBancoString() { return ::TipoBancoToStr(TipoBanco()); }
    static QString TipoBancoToStr(TTipoBanco t) { return ::TipoBancoToStr(t); }
    // True for SQL Server, also when reached through ODBC.
    bool ServidorSQLServer() const;

    // --- alias file ---
    QString GetIniPath();
    QString INILeString(const QString& Sessao, const QString& Indentificacao, const QString& ValorPadrao,
                        const QString& Arquivo = QString());
    void INIGravaString(const QString& Sessao, const QString& Indentificacao, const QString& Valor,
                        const QString& Arquivo = QString());
    QStringList ListaAlias(const QString& Arquivo = QString(), bool IgonraAliasMENU = false);
    void RemoveAlias(const QString& Alias, const QString& Arquivo = QString());
    void AdicionaAlias(const TAlias& Alias, bool ConfiguraMenu, const QString& CaminhoCompleto = QString());
    TAlias CarregaAlias(const QString& NomeAlias, const QString& CaminhoCompleto = QString());
    static QString MontaSenha(const QString& u, const QString& s) { return ::MontaSenha(u, s); }
    static QString DesmontaSenha(const QString& t) { return ::DesmontaSenha(t); }
    // The keys of the current alias; always true.
    bool RetornaDadosConexao(QString& HostName, QString& Path, QString& DataBase);
    bool RetornaDadosConexao(QString& CaminhoCompleto);

    // --- catalogue ---
    bool ExisteTabela(const QString& pNomeTabela);
    bool ExisteCampo(const QString& pNomeTabela, const QString& pNomeCampo);
    // The user tables, by name; cached until the next connect or a forced refresh.
    void GetTableNames(QStringList& List, bool pForceRefresh = false);
    // The table's columns; pPattern is a LIKE pattern ("%", "_") on their names, empty for all.
    void GetFieldNames(const QString& pCatalog, const QString& pSchema, const QString& pTabela,
                       const QString& pPattern, QStringList& pListCampos);
    static bool ModeloDeRecuperacaoSimples(TQORConnection& pConnection, const QString& pNomeBanco);
    static bool is_read_committed_snapshot_on(TQORConnection& pConnection, const QString& pNomeBanco);
    // Creates the SQL Server function funFonetica when missing (SQL Server only).
    void CriaFuncaoBuscaFonetica();

    // --- data dictionary (XTabelasSistema) ---
    // Loads only when the dictionary is empty: from the cache file "<SISTEMA.versao>.tsg"
    // in PastaCacheDicionario() (or, when that folder cannot be written, in
    // $XDG_CACHE_HOME/zeq) if it holds this database's dictionary of that version, else
    // from the dictionary tables, writing the cache and removing the folder's other ones.
    // A version that is no plain file name (letters, digits, ".", "-", "_"; no "..")
    // loads from the tables and neither reads nor writes a cache.
    // Built aside: a failure (ESqlError) leaves the dictionary empty.
    void CarregarTabelasSistema();
    void AtualizaSAtrib(); // empties it and loads again
    int PosTabela(const QString& PNome) const;
    int PosCampo(const QString& pNomeTabela, const QString& pNomeCampo) const;
    int PosCampo(const QString& pNomeTabela, const QString& pNomeCampo, int& IndexTabela) const;
    std::vector<TCampoLookupGeral> CamposLookupGeral;
    // The database the dictionary cache belongs to: kind, driver, server, data source and
    // database, joined by "|".
    QString IdentidadeBanco();

    // --- where things are (tests point them at temp folders) ---
    void SetLocalAlias(const TLocalAlias& Local);
    const TLocalAlias& LocalAlias() const { return local_; }
    // Folder of the dictionary cache: the program's folder unless set.
    QString PastaCacheDicionario() const;
    void SetPastaCacheDicionario(const QString& Pasta) { pastaCache_ = Pasta; }
    void SetFabricaConexao(TFabricaConexaoSql Fabrica) { fabrica_ = std::move(Fabrica); }
    const TFabricaConexaoSql& FabricaConexao() const { return fabrica_; }

protected:
    // The connect step; raises on failure (SetConnected shows the dialog).
    virtual void DoConnect();
    // After the driver restored a lost connection.
    virtual void DoRestored();

private:
    void AplicaAlias();
    QString ArquivoOuIni(const QString& Arquivo);
    QStringList ConsultaNomes(const QString& Sql);
    template <class Executa>
    bool ExecutaDireto(const QString& Sql, Executa executa);

    bool aliasPeloExe_ = true;
    QString alias_;
    bool exibeMsgErro_ = false;
    bool carregarTabelas_ = true;
    bool autoCommit_ = true;
    QString tipoBancoCache_;
    QString caminhoIni_;
    QString driverName_;
    QStringList params_;
    TLocalAlias local_;
    QString pastaCache_;
    TFabricaConexaoSql fabrica_;
    std::unique_ptr<TSqlConnection> sql_;
    std::unique_ptr<TSqlConnection> proxy_;
    QStringList nomesTabelas_;
    bool nomesTabelasCarregados_ = false;
};

// The type every Connection property of the framework is declared with.
class TConnection : public TQORConnection
{
public:
    using TQORConnection::TQORConnection;
};
