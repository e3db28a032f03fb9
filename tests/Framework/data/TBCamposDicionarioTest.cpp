// The fields a table makes from its dictionary: the less common types, and a select list
// naming a column the dictionary does not know.
#include "tests/Framework/data/TBSqlServerSupport.h"

#include "platform/dataset/DataSetField.h"

using namespace testsupport;

namespace {

// Builds an in-memory dictionary for one table, opens that table against canned answers, and
// checks which field objects result. SetUp describes TTIPOS in five entries; a test then registers
// the rows its select will return, and only after that calls Abre, because opening runs the
// select. The checks compare the field classes and values with the dictionary entries, and some
// also read the last recorded statement to see which columns were asked for.
class TBCamposDicionario : public TSuiteSqlServerGravada
{
protected:
    void SetUp() override
    {
        TSTabela t;
        t.NomeTabela = "TTIPOS";
        const std::pair<const char*, const char*> campos[] = {
            {"CODIGO", "ftInteger"}, {"FOTO", "ftTypedBinary"}, {"ENDERECO", "ftADT"},
            {"DONO", "ftReference"}, {"ITENS", "ftDataSet"},
        };
        for (const auto& [nome, tipo] : campos) {
            TSatrib a;
            a.Campo = nome;
            a.Tipo = tipo;
            // Wrapping nome in a QString compares the text; two bare char pointers would compare
            // addresses. Only CODIGO becomes a key.
            a.Chave = QString(nome) == "CODIGO";
            t.Campos.push_back(a);
        }
        Conecta(t);
    }

    // An empty campos leaves the select list unset, so the table selects with "*". An exception
    // raised by Open passes through to the caller, which the failing-open test depends on.
    void Abre(TTB& t, const QString& campos = QString())
    {
        t.SetName("TBTipos");
        t.SetConnection(&con);
        t.SetTableName("TTIPOS");
        t.prop_TabelaVaziaPrimeiraExecucao = false;
        if (!campos.isEmpty())
            t.SetProp_CamposSlq(campos);
        t.Open();
    }
};

// The length is given because the data holds a zero byte: read as a C string it would stop after 4
// of its 6 bytes.
const QByteArray kFoto("\x89PNG\0\x01", 6);

// One row with no ITENS column. ENDERECO arrives as a plain string and DONO as a blob, so the ADT
// and reference classes the test finds can only come from the dictionary, not from the result's
// own types.
TSqlResult LinhaDosTipos()
{
    return Linhas({"CODIGO", "FOTO", "ENDERECO", "DONO"}, {{Variant(7), Variant(kFoto), Variant("Rua A, 10"), Variant(kFoto.left(3))}},
                  [](const QString& c) { return c == "CODIGO" ? ftInteger : c == "ENDERECO" ? ftString : ftBlob; });
}

TEST_F(TBCamposDicionario, EveryVocabularyTypeGetsAFieldHoldingItsColumn)
{
    Rec().AnswerWhen("from TTIPOS", TRecordingConnection::TAnswer::Rows(LinhaDosTipos()));
    TTB t;
    Abre(t);
    ASSERT_TRUE(t.Active());
    // Five fields from a four-column answer: ITENS is made from its dictionary entry alone.
    EXPECT_EQ(t.Campos(), QStringList({"CODIGO", "FOTO", "ENDERECO", "DONO", "ITENS"}));

    TField* foto = t.FindField("FOTO");
    // The cast gives null both for a missing field and for one of another class, so this assertion
    // also guards the dereferences below.
    ASSERT_NE(dynamic_cast<TTypedBinaryField*>(foto), nullptr);
    EXPECT_EQ(foto->DataType(), ftTypedBinary);
    EXPECT_TRUE(foto->IsBlob());
    EXPECT_EQ(foto->AsBytes(), kFoto); // the bytes as stored, the zero included

    TField* endereco = t.FindField("ENDERECO");
    ASSERT_NE(dynamic_cast<TADTField*>(endereco), nullptr);
    EXPECT_EQ(endereco->DataType(), ftADT);
    EXPECT_EQ(endereco->AsString(), "Rua A, 10");

    TField* dono = t.FindField("DONO");
    ASSERT_NE(dynamic_cast<TReferenceField*>(dono), nullptr);
    EXPECT_EQ(dono->DataType(), ftReference);
    EXPECT_EQ(dono->Value().AsBytes(), kFoto.left(3));

    // A nested dataset holds rows of its own: a field, yet no column of the select.
    TField* itens = t.FindField("ITENS");
    ASSERT_NE(dynamic_cast<TDataSetField*>(itens), nullptr);
    EXPECT_TRUE(itens->IsNull());
    EXPECT_EQ(Consultas().back().Sql, "Select * from TTIPOS");
}

// FALTA has no dictionary entry, so its type is empty and its size 0 in the message. The table
// name set in Abre appears there as Self.Name.
TEST_F(TBCamposDicionario, ASelectedColumnTheDictionaryLacksFailsTheOpen)
{
    Rec().AnswerWhen("from TTIPOS", TRecordingConnection::TAnswer::Rows(LinhaDosTipos()));
    TTB t;
    try {
        Abre(t, "CODIGO, FALTA");
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Erro no cria campo Self.Name=TBTipos TabelaName = TTIPOS campo = FALTA "
                                                 "Tipo =  Tamanho 0: Campo não contrado TTIPOS FALTA"));
    }
    EXPECT_FALSE(t.Active());
}

TEST_F(TBCamposDicionario, ASelectListMakesOnlyItsFields)
{
    Rec().AnswerWhen("from TTIPOS", TRecordingConnection::TAnswer::Rows(Linhas({"CODIGO", "ENDERECO"}, {{Variant(7), Variant("Rua A")}})));
    TTB t;
    // The list is in lower case while the dictionary is in upper case: names match regardless of
    // case, and the fields keep the dictionary's spelling. Two of the five entries become fields.
    Abre(t, "codigo, endereco");
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.Campos(), QStringList({"CODIGO", "ENDERECO"}));
    EXPECT_EQ(t.FieldByName("ENDERECO")->AsString(), "Rua A");
}

// Leaving a column out makes the select list the dictionary's: the nested dataset is no
// column there either.
TEST_F(TBCamposDicionario, AListOfIgnoredColumnsSelectsNoNestedDataset)
{
    Rec().AnswerWhen("from TTIPOS", TRecordingConnection::TAnswer::Rows(Linhas({"CODIGO", "FOTO", "ENDERECO"}, {})));
    TTB t;
    // Set before Abre, since the select list is put together during the open.
    t.prop_CamposSQLIgnorados = "DONO";
    Abre(t);
    ASSERT_TRUE(t.Active());
    // Five entries less the ignored DONO and the nested ITENS leave three columns. ITENS still
    // gets its field, hence four names in the next check. The answer has no rows, which does not
    // keep the table from becoming active.
    EXPECT_EQ(Consultas().back().Sql, "Select CODIGO, FOTO, ENDERECO from TTIPOS");
    EXPECT_EQ(t.Campos(), QStringList({"CODIGO", "FOTO", "ENDERECO", "ITENS"}));
}

} // namespace
