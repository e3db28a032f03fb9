// One save of a table: what it writes, in one transaction, whole or not at all.
#pragma once
#include "platform/dataset/ClientDataSet.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TQORConnection;
class TTB;

// Everything one save writes goes into one transaction of the table's connection, begun
// here when the caller has none open, else into a savepoint of the caller's. The change
// logs its applies empty are journaled: when the save does not go through, the database
// gets none of it back and every change is pending again, to correct and save again.
// Tables joining the save (details at every level, tables emptied with a deleted record)
// are journaled too; one on another connection gets a transaction of the save there.
class TGravacaoTB
{
public:
    explicit TGravacaoTB(TQORConnection* Conexao);
    TGravacaoTB(const TGravacaoTB&) = delete;
    TGravacaoTB& operator=(const TGravacaoTB&) = delete;
    ~TGravacaoTB(); // neither confirmed nor undone: undone

    void Participa(TTB* Tabela);
    // Whether the save runs in a transaction of its own (committed by Confirma).
    bool TransacaoPropria() const;
    // Work for after the commit, on connections of its own (an error there is only logged).
    void DepoisDeConfirmar(std::function<void()> Trabalho);
    // Commits (or releases the savepoint); raises when the transaction is gone meanwhile.
    void Confirma();
    // Rolls back (to the savepoint) and puts every applied change back in its change log.
    void Desfaz() noexcept;

private:
    struct TConexao
    {
        TQORConnection* Conexao = nullptr;
        std::weak_ptr<void> Viva;
        bool Propria = false;
    };
    void Inicia(TQORConnection* Conexao);

    std::vector<TConexao> conexoes_;
    TApplyJournal diario_;
    std::vector<std::function<void()>> depois_;
    QString savepoint_;
    bool terminada_ = false;
};
