// The parameters of a dictionary lookup's query, filled from the clock, the session and a record.
#pragma once

class TDataSet;
class TParams;

// Fills a lookup query's parameters by their upper-cased names: NOW and DATE the clock,
// COD_USUARIO and COD_EMPRESA the current user and company, a name containing
// MASTERSOURCE the master record's field named from its 14th character on (raises
// "QORControle Query lookup MASTERFIELD NÃO DEFINIDO" when Linha has no master or the
// master no such field), any other
// the same-named field of Linha's current record. A field that is not there raises: a
// parameter left unset would fetch the wrong rows.
void PreencheParametrosLookup(TParams& Params, TDataSet* Linha);
