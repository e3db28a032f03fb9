// The framework's own field classes and the field type a dictionary type calls for.
#pragma once
#include "Framework/functions/TipoBanco.h"
#include "platform/dataset/Field.h"

#include <QString>

// What the framework's text and blob fields carry besides their value.
struct TDadosCampoZEQ
{
    int PosTabela = -1;
    int PosCampo = -1;
    bool Maiusculo = false;           // the mask is "*!": the value is kept upper-case
    bool PassandoPeloValidate = false; // set while the value is being rewritten upper-case
};

// Text fields of "ftString" and "ftGUID".
class TZEQWideStringField : public TWideStringField, public TDadosCampoZEQ
{
protected:
    void Change() override;
};

// Blob fields of "ftBlob".
class TZEQBlobField : public TBlobField, public TDadosCampoZEQ
{
protected:
    void Change() override;
};

// The field type of a dictionary type ("ftDate" is a time stamp on SQL Server and Oracle);
// ftUnknown for a type that makes no field. Types in another letter case are taken too.
TFieldType TipoCampoDoDicionario(const QString& Tipo, TTipoBanco Banco);
// A framework text field in the middle of its own upper-casing.
bool CampoEmMaiusculas(const TField* Campo);
