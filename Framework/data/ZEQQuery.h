// TZEQQuery: the framework's ad-hoc query with CommandText, Tabelas and the delete audit.
#pragma once
#include "platform/dataset/Query.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQORConnection;

// The framework's ad-hoc query: a query on a TQORConnection with the statement in
// CommandText and a free list of table names. Any statement that deletes from
// TSOL_MAX_OS is written to the system log when it is set and again before every run
// (with its parameters); a failing log write stops the statement.
class TZEQQuery : public TSQLQuery
{
public:
    explicit TZEQQuery(TComponent* Owner = nullptr);

    // The connection the query runs on (nullptr when none, or when it was freed).
    TQORConnection* Connection() const;
    void SetConnection(TQORConnection* Connection);

    const QString& CommandText() const { return commandText_; }
    virtual void SetCommandText(const QString& Texto);

    const QStringList& Tabelas() const { return tabelas_; }
    QStringList& Tabelas() { return tabelas_; }
    void SetTabelas(const QStringList& Tabelas) { tabelas_ = Tabelas; } // a copy of the lines

protected:
    void GuardaCommandText(const QString& Texto) { commandText_ = Texto; }
    // The user's BeforeExecute first, then the audit.
    void DoBeforeExecute() override;
    void InternalOpen() override;

private:
    void ConfirmaConexao() const;

    TQORConnection* conexao_ = nullptr;
    std::weak_ptr<void> conexaoViva_;
    QString commandText_;
    QStringList tabelas_;
};

// True when an upper-cased statement mentions DELETE and TSOL_MAX_OS (plain substring
// tests, so a mere mention counts too).
bool AuditaDeleteMaxOS(const QString& Sql);
