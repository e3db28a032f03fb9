// Reading the data dictionary from its tables into TSTabela and TSatrib records.
#pragma once
#include "Framework/data/QORConnection.h"
#include "Framework/functions/TabelasSistema.h"

#include <QString>

// Reading the data dictionary from its tables (sarquivo, satrib, SARQ_RELACIONA_PAI,
// SLOOKUP, SLISTA_CONTROLE). Both raise ESqlError when a query fails.

// "select versao from SISTEMA": the first row's versao as text, empty without rows.
QString VersaoDicionario(TSqlConnection& Conexao);

// The whole dictionary, with the fields marked for lookup update in CamposLookup.
TArrayOfTabela LeDicionarioDoBanco(TSqlConnection& Conexao, std::vector<TCampoLookupGeral>& CamposLookup);

// The fields marked for lookup update, from satrib alone (used with the cache).
std::vector<TCampoLookupGeral> LeCamposLookupGeral(TSqlConnection& Conexao);
