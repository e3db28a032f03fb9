// Appending a copy of a dataset's current record.
#pragma once
#include <QStringList>

class TDataSet;

// Appends a copy of Tabela's current record (posting pending changes first). A framework
// table with a dictionary entry leaves out its key fields, GUID fields and fields
// blocked from duplication; any other dataset leaves out its key fields (provider
// flags). Fields named in CamposIgnorados (any letter case) are left out as well.
void DuplicaRegistro(TDataSet* Tabela, const QStringList& CamposIgnorados);
