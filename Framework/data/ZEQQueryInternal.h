// TZEQQueryInternal: the query a table owns as the source of its rows.
#pragma once
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/TipoBanco.h"

// The source of a table's rows. Its CommandText reads back as set, while the SQL holds the
// text rewritten for XTpBanco's first-rows form (set the kind first). When the table's dictionary has a field "auto", the column
// "AUTO" comes out as the field "aut_" (the table writes it back to "AUTO").
class TZEQQueryInternal : public TZEQQuery
{
public:
    using TZEQQuery::TZEQQuery;

    void SetCommandText(const QString& Texto) override;

    TTipoBanco XTpBanco() const { return tpBanco_; }
    void SetXTpBanco(TTipoBanco v) { tpBanco_ = v; }
    int MaxBlobSize() const { return maxBlobSize_; } // stored only
    void SetMaxBlobSize(int v) { maxBlobSize_ = v; }
    bool CampoAuto() const { return campoAuto_; }
    void SetCampoAuto(bool v) { campoAuto_ = v; }

protected:
    void InternalOpen() override;

private:
    TTipoBanco tpBanco_ = tbInterbase;
    int maxBlobSize_ = 0;
    bool campoAuto_ = false;
};

// The field name a column is given in a table, and back.
QString NomeCampoDaColuna(const QString& Coluna);
QString NomeColunaDoCampo(const QString& Campo);
