// What a table keeps for its nested child tables: the child queries it reads them with,
// and, for a table bound to a master's nested field, the link to that master.
#pragma once
#include "Framework/data/DS.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/TabelasSistema.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/Provider.h"

#include <memory>
#include <vector>

struct TConsultaFilha
{
    QString Filho; // the child table
    TZEQQuery* Consulta = nullptr;
    TDS* Fonte = nullptr; // on the parent's query
    TDataSetProvider* Leitor = nullptr;
    std::vector<TConsultaFilha> Filhos;
};

struct TAninhadoTB
{
    std::vector<TConsultaFilha> Consultas;
    bool CamposCriados = false;
    int Aplicando = 0; // inside this table's ApplyUpdates

    // bound to a nested field of a master
    TDataSetField* Campo = nullptr;
    std::weak_ptr<void> CampoVivo;
    TDS* FonteMestre = nullptr;
    TBookmark UltimoMestre; // the master record last shown
    struct TLigacao
    {
        int Slot;          // the child's column
        TField* CampoPai;  // the master's field
        QString CampoFilho;
    };
    std::vector<TLigacao> Ligacao;
};
