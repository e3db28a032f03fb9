// TZEQQuery on the framework's connection; deletes from TSOL_MAX_OS are logged before they run.
#include "Framework/data/ZEQQuery.h"

#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesLog.h"

bool AuditaDeleteMaxOS(const QString& Sql)
{
    const QString s = Sql.toUpper();
    return s.contains(QLatin1String("DELETE")) && s.contains(QLatin1String("TSOL_MAX_OS"));
}

TZEQQuery::TZEQQuery(TComponent* Owner) : TSQLQuery(Owner) {}

TQORConnection* TZEQQuery::Connection() const
{
    // The raw pointer is handed out only while the token lives, so a freed connection reads as
    // nullptr.
    return conexaoViva_.expired() ? nullptr : conexao_;
}

void TZEQQuery::SetConnection(TQORConnection* Connection)
{
    conexao_ = Connection;
    conexaoViva_ = Connection ? Connection->AliveToken() : std::weak_ptr<void>();
    TSQLQuery::SetConnection(Connection ? Connection->DriverConnection() : nullptr);
}

void TZEQQuery::ConfirmaConexao() const
{
    // Only a connection that was set and then freed throws here; a query that never had one
    // passes.
    if (conexao_ && conexaoViva_.expired())
        throw EDatabaseError(QStringLiteral("Connection not assigned for '%1'").arg(Name()));
}

void TZEQQuery::SetCommandText(const QString& Texto)
{
    // The log comes before the text is stored, so a throw from it leaves the previous statement in
    // place.
    if (AuditaDeleteMaxOS(Texto)) {
        ConfirmaConexao();
        GravaLogSistema(Connection(), QStringLiteral("Query SetCommandText : ") + Texto);
    }
    commandText_ = Texto;
    SetSQL(Texto);
}

void TZEQQuery::InternalOpen()
{
    ConfirmaConexao();
    TSQLQuery::InternalOpen();
}

void TZEQQuery::DoBeforeExecute()
{
    ConfirmaConexao();
    TSQLQuery::DoBeforeExecute();
    // The audit reads SQL(), the text about to run, which can differ from commandText_.
    if (!AuditaDeleteMaxOS(SQL()))
        return;
    QString texto = SQL();
    if (ParamCount() > 0) {
        texto += QStringLiteral(" / Parametros: ");
        for (int i = 0; i < ParamCount(); ++i) {
            const TParam& p = Params()[i];
            // A parameter ID holding 7 is logged as "ID = 7"; a null or empty one has nothing
            // after the equals sign.
            texto += u' ' + p.Name() + QStringLiteral(" = ") + (p.Value().IsNullOrEmpty() ? QString() : p.Value().AsString());
        }
    }
    GravaLogSistema(Connection(), QStringLiteral("Query (") + Name() + QStringLiteral(") BeforeExec : ") + texto);
}
