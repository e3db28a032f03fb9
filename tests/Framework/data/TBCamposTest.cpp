// The framework's own text and blob fields keeping their values upper-case.
#include "Framework/data/TBCampos.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// Puts mixed-case text through an upper-casing text field and an upper-casing blob field, and
// reads back what was stored. Both fields join one in-memory dataset before it is created, and a
// single appended row takes each case in turn, the two blob cases overwriting the same field. That
// row is cancelled at the end.
TEST(TBCampos, UpperCaseFieldsStoreTheirTextUpperCased)
{
    TClientDataSet t;
    auto texto = std::make_unique<TZEQWideStringField>();
    texto->SetFieldName("NOME");
    texto->SetSize(40);
    texto->Maiusculo = true;
    auto memo = std::make_unique<TZEQBlobField>();
    memo->SetFieldName("OBS");
    memo->Maiusculo = true;
    // Ownership moves to the dataset; the raw pointers stay for the cases below.
    TField* nome = t.AddField(std::move(texto));
    TField* obs = t.AddField(std::move(memo));
    t.CreateDataSet();
    t.Append();

    struct Caso
    {
        const char* nome;
        TField* campo;
        QString dado;
        QString guardado;
    };
    const Caso casos[] = {
        {"text", nome, QString::fromUtf8("joão"), QString::fromUtf8("JOÃO")},
        {"plain blob", obs, QString::fromUtf8("peça nova"), QString::fromUtf8("PEÇA NOVA")},
        // Rich text is stored as its plain text, upper-cased, never as upper-cased control words.
        {"rich text blob", obs, QString::fromUtf8("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 pe\\'e7a {\\b nova}\\par}"),
         QString::fromUtf8("PEÇA NOVA")},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        k.campo->SetAsString(k.dado);
        // Trimmed because the paragraph mark in the rich text may leave a line end behind.
        EXPECT_EQ(k.campo->AsString().trimmed(), k.guardado);
        // The guard flag must be down again after each assignment.
        EXPECT_FALSE(dynamic_cast<TDadosCampoZEQ*>(k.campo)->PassandoPeloValidate);
    }
    t.Cancel();
}

} // namespace
