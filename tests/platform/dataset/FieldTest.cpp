// Fields: coercion, texts, validation, required values, calculated and lookup fields.
#include "platform/dataset/DataSet.h"
#include "platform/rtl/FormatSettings.h"

#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A client dataset (change log on) with three records.
struct Table : ::testing::Test
{
    TClientDataSet t;
    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("NOME", ftString, 20);
        t.FieldDefs().Add("VALOR", ftFloat);
        t.CreateDataSet();
        t.AppendRecord({Variant(1), Variant("ana"), Variant(1.5)});
        t.AppendRecord({Variant(2), Variant("bia"), Variant::Null()});
        t.AppendRecord({Variant(3), Variant("caio"), Variant(2.0)});
        // The appends are logged changes themselves. Merging them makes the three rows the
        // baseline that OldValue reports, so a test starts with nothing pending.
        t.MergeChangeLog();
        t.First();
    }
};

} // namespace

TEST_F(Table, OldNewValuesFollowTheEditAndTheLog)
{
    TField* nome = t.FieldByName("NOME");
    TField* valor = t.FieldByName("VALOR");
    // Browse, unchanged: old is the value, new is unassigned.
    EXPECT_EQ(nome->OldValue(), Variant("ana"));
    EXPECT_TRUE(nome->NewValue().IsEmpty());

    t.Edit();
    nome->SetAsString("ANA");
    EXPECT_EQ(nome->OldValue(), Variant("ana"));
    EXPECT_EQ(nome->NewValue(), Variant("ANA"));
    EXPECT_EQ(nome->Value(), Variant("ANA"));
    t.Post();
    // Browse, pending: old stays the original; new only for the changed field.
    EXPECT_EQ(nome->OldValue(), Variant("ana"));
    EXPECT_EQ(nome->NewValue(), Variant("ANA"));
    EXPECT_TRUE(valor->NewValue().IsEmpty());

    t.Edit();
    nome->SetAsString("Ana");
    t.Post();
    EXPECT_EQ(nome->OldValue(), Variant("ana")); // the value as fetched, not the previous edit

    // Merging turns the pending value into the baseline: OldValue moves from "ana" to "Ana", and
    // NewValue becomes unassigned because nothing is pending any more.
    t.MergeChangeLog();
    EXPECT_EQ(nome->OldValue(), Variant("Ana"));
    EXPECT_TRUE(nome->NewValue().IsEmpty());

    t.Append();
    // A row being inserted has no earlier value to report.
    EXPECT_TRUE(nome->OldValue().IsNull());
    nome->SetAsString("novo");
    EXPECT_EQ(nome->NewValue(), Variant("novo"));
    EXPECT_TRUE(nome->CurValue().IsEmpty()); // known only while reconciling
    t.Cancel();
}

TEST_F(Table, ValidateSeesThePendingValueAndMayRefuseIt)
{
    TField* nome = t.FieldByName("NOME");
    TField* id = t.FieldByName("ID");
    std::vector<QString> seen;
    // Runs before the value is stored. The blank check throws ahead of the write to ID, so a
    // refused text leaves ID alone, while "abcd" sets it to its length, 4.
    nome->OnValidate = [&](TField* f) {
        seen.push_back(f->AsString());
        if (f->AsString().isEmpty())
            throw EDatabaseError("blank");
        f->DataSet()->FieldByName("ID")->SetAsInteger(f->AsString().size()); // other fields may be set
    };
    int changes = 0;
    // Runs only after validation has passed and the value is stored. The blank text below throws
    // earlier, which is why the count stays at 1.
    nome->OnChange = [&](TField* f) {
        ++changes;
        EXPECT_EQ(f->AsString(), "abcd"); // stored by then
    };
    t.Edit();
    nome->SetAsString("abcd");
    EXPECT_EQ(seen, (std::vector<QString>{"abcd"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(id->AsInteger(), 4);

    EXPECT_THROW(nome->SetAsString(""), EDatabaseError);
    EXPECT_EQ(nome->AsString(), "abcd"); // refused value not stored
    EXPECT_EQ(changes, 1);
    // Cancel also takes back what the validation handler wrote to ID, since that went into the
    // same edit.
    t.Cancel();
    EXPECT_EQ(nome->AsString(), "ana");
}

TEST_F(Table, ReadOnlyRequiredAndWritesOutsideEditing)
{
    TField* nome = t.FieldByName("NOME");
    EXPECT_THROW(nome->SetAsString("x"), EDatabaseError); // browsing
    nome->SetReadOnly(true);
    // Editing first rules out the browse state as the reason for the refusal, leaving only the
    // field's read-only flag.
    t.Edit();
    try {
        nome->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("O campo \"NOME\" não pode ser alterado"));
    }
    EXPECT_FALSE(nome->CanModify());
    t.Cancel();
    nome->SetReadOnly(false);

    TField* valor = t.FieldByName("VALOR");
    valor->SetRequired(true);
    // Once a label is set, the message raised by Post names the field by it instead of by VALOR.
    valor->SetDisplayLabel("Valor unitário");
    t.Append();
    // NOME stays blank too but is not required, so VALOR alone makes Post fail.
    t.FieldByName("ID")->SetAsInteger(9);
    try {
        t.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("O campo \"Valor unitário\" deve ter um valor"));
    }
    // A failed Post keeps the insert open, so the values can be corrected or, as here, cancelled.
    EXPECT_EQ(t.State(), dsInsert);
    t.Cancel();

    // The dataset's flag already refuses the state change. The field's flag above let Edit through
    // and refused only the write.
    t.SetReadOnly(true);
    EXPECT_THROW(t.Edit(), EDatabaseError);
    EXPECT_THROW(t.Append(), EDatabaseError);
    EXPECT_THROW(t.Delete(), EDatabaseError);
}

TEST(FieldText, DisplayAndEditTextByTypeAndFormat)
{
    // The expected texts rely on process-wide format settings with a decimal comma, a thousands
    // dot and day-first dates, which this test does not set itself.
    TMemTable t;
    t.FieldDefs().Add("N", ftInteger);
    t.FieldDefs().Add("F", ftFloat);
    t.FieldDefs().Add("D", ftDate);
    t.FieldDefs().Add("B", ftBoolean);
    t.FieldDefs().Add("M", ftMemo);
    t.FieldDefs().Add("S", ftString, 10);
    t.CreateDataSet();
    t.AppendRecord({Variant(1234), Variant(1234.5), Variant::FromDateTime(EncodeDate(2024, 3, 9)), Variant(true),
                    Variant("long text"), Variant("abc")});
    TField* n = t.FieldByName("N");
    TField* f = t.FieldByName("F");
    TField* d = t.FieldByName("D");
    TField* b = t.FieldByName("B");
    TField* m = t.FieldByName("M");
    EXPECT_EQ(n->DisplayText(), "1234");
    EXPECT_EQ(f->DisplayText(), "1234,5");
    // In a format the comma asks for grouping and the dot marks the decimals; the characters
    // printed come from the settings. So 1234.5 shows as "1.234,50", while the edit format has no
    // grouping and gives "1234,500".
    f->SetDisplayFormat("#,##0.00");
    f->SetEditFormat("0.000");
    EXPECT_EQ(f->DisplayText(), "1.234,50");
    EXPECT_EQ(f->Text(), "1234,500");
    EXPECT_EQ(d->DisplayText(), "09/03/2024");
    d->SetDisplayFormat("yyyy-mm-dd");
    EXPECT_EQ(d->DisplayText(), "2024-03-09");
    EXPECT_EQ(b->DisplayText(), "True");
    // The text for true comes first and the one for false second.
    b->SetDisplayValues("Sim;Não");
    EXPECT_EQ(b->DisplayText(), "Sim");
    // A memo shows a placeholder for display, and Text still gives the content to edit.
    EXPECT_EQ(m->DisplayText(), "(MEMO)");
    EXPECT_EQ(m->Text(), "long text");
    EXPECT_EQ(n->Alignment(), taRightJustify);
    EXPECT_EQ(t.FieldByName("S")->Alignment(), taLeftJustify);
    EXPECT_EQ(t.FieldByName("S")->DisplayWidth(), 10);

    t.Edit();
    f->SetText("2,25"); // the process's decimal comma
    EXPECT_EQ(f->AsFloat(), 2.25);
    // Blank text clears the field to null instead of storing zero.
    n->SetText("");
    EXPECT_TRUE(n->IsNull());
    // Matches the false text "Não" without regard to case.
    b->SetText("não");
    EXPECT_FALSE(b->AsBoolean());
    // The handler overrides the formats set above, and its flag tells display text from edit text.
    f->OnGetText = [](TField*, QString& text, bool display) { text = display ? "shown" : "edited"; };
    EXPECT_EQ(f->DisplayText(), "shown");
    EXPECT_EQ(f->Text(), "edited");
    t.Post();
}

TEST(CalcFields, RunInTheirOwnStateAndWriteSilently)
{
    TClientDataSet t;
    t.CreateField("ID", ftInteger);
    t.CreateField("QTD", ftInteger);
    t.CreateField("PRECO", ftFloat);
    t.CreateField("DESCR", ftString, 20);
    TField* total = t.CreateField("TOTAL", ftFloat, 0, fkCalculated);
    std::vector<TDataSetState> states;
    // This may run more than once for a row, so the test checks the state of each run and does not
    // count the runs.
    t.OnCalcFields = [&](TDataSet* d) {
        states.push_back(d->State());
        d->FieldByName("TOTAL")->SetAsFloat(d->FieldByName("QTD")->AsInteger() * d->FieldByName("PRECO")->AsFloat());
        // a data field written here changes the row without a change-log entry
        d->FieldByName("DESCR")->SetAsString(QStringLiteral("lote %1").arg(d->FieldByName("ID")->AsInteger()));
    };
    int changes = 0;
    t.CreateDataSet();
    t.FieldByName("DESCR")->OnChange = [&](TField*) { ++changes; };
    // Three values fill ID, QTD and PRECO. DESCR gets its text from the calculation.
    t.AppendRecord({Variant(1), Variant(2), Variant(1.5)});
    t.MergeChangeLog();
    // Discards what the append and the merge recorded, so the checks below cover only reading and
    // editing.
    states.clear();
    changes = 0;

    EXPECT_EQ(total->AsFloat(), 3.0);
    EXPECT_EQ(t.FieldByName("DESCR")->AsString(), "lote 1");

    t.Edit();
    t.FieldByName("QTD")->SetAsInteger(4); // recalculates while editing (AutoCalcFields)
    EXPECT_EQ(total->AsFloat(), 6.0);
    t.Post();
    EXPECT_EQ(changes, 0); // silent writes: no OnChange
    // Only the edit of QTD is logged, although the calculation wrote DESCR as well.
    EXPECT_EQ(t.ChangeCount(), 1);
    for (TDataSetState s : states)
        EXPECT_EQ(s, dsCalcFields);
    EXPECT_THROW(total->SetAsFloat(1), EDatabaseError); // not outside the calculation

    // Persistent fields survive Close; the calculation runs for every row at Open.
    const TDataPacket p = t.Data();
    t.Close();
    EXPECT_EQ(t.FieldCount(), 5);
    t.SetData(p);
    // 4 * 1.5: the packet carried the edited quantity although the change was not merged.
    EXPECT_EQ(total->AsFloat(), 6.0);
    // The field object is the same one as before Close, so pointers to persistent fields stay
    // usable across a reopen.
    EXPECT_EQ(t.FieldByName("TOTAL"), total);
}

TEST(LookupFields, TakeTheValueFromTheOtherDataSet)
{
    // Declared before pessoas and so destroyed after it, because the lookup field there is given
    // this table's address.
    TMemTable cidades;
    cidades.FieldDefs().Add("COD", ftInteger);
    cidades.FieldDefs().Add("NOME", ftString, 30);
    cidades.CreateDataSet();
    cidades.AppendRecord({Variant(10), Variant("Recife")});
    cidades.AppendRecord({Variant(20), Variant("Natal")});

    TMemTable pessoas;
    pessoas.CreateField("ID", ftInteger);
    pessoas.CreateField("COD_CIDADE", ftInteger);
    TField* cidade = pessoas.CreateField("CIDADE", ftString, 30, fkLookup);
    cidade->SetLookupDataSet(&cidades);
    // The key field belongs to pessoas, while the lookup key and result fields belong to cidades.
    // COD_CIDADE 20 matches COD 20 and yields "Natal".
    cidade->SetKeyFields("COD_CIDADE");
    cidade->SetLookupKeyFields("COD");
    cidade->SetLookupResultField("NOME");
    pessoas.CreateDataSet();
    pessoas.AppendRecord({Variant(1), Variant(20)});
    pessoas.AppendRecord({Variant(2), Variant(99)});
    pessoas.First();
    EXPECT_EQ(cidade->AsString(), "Natal");
    pessoas.Next();
    // City 99 does not exist, and a miss reads as null without an error.
    EXPECT_TRUE(cidade->IsNull());
    pessoas.Edit();
    pessoas.FieldByName("COD_CIDADE")->SetAsInteger(10);
    // The lookup follows the key in the edit buffer, before any Post.
    EXPECT_EQ(cidade->AsString(), "Recife");
    // The dataset is editing here, so the refusal comes from the field being a lookup.
    EXPECT_THROW(cidade->SetAsString("x"), EDatabaseError);
    pessoas.Post();
}

TEST(AggregateFields, FollowTheRowsAndTheFilter)
{
    TMemTable t;
    t.CreateField("GRUPO", ftString, 5);
    t.CreateField("VALOR", ftInteger);
    auto agg = std::make_unique<TAggregateField>();
    agg->SetName("aggTotal");
    agg->SetExpression("SUM(VALOR)");
    TField* total = t.AddField(std::move(agg));
    auto avg = std::make_unique<TAggregateField>();
    avg->SetExpression("AVG(VALOR) * 2");
    avg->SetActive(true);
    TField* media = t.AddField(std::move(avg));
    t.CreateDataSet();
    EXPECT_TRUE(total->IsNull()); // inactive
    total->SetActive(true);
    EXPECT_TRUE(total->IsNull()); // no rows: SUM is null
    t.AppendRecord({Variant("a"), Variant(10)});
    t.AppendRecord({Variant("b"), Variant(20)});
    t.AppendRecord({Variant("a"), Variant::Null()});
    EXPECT_EQ(total->Value(), Variant(30));
    // The null row is skipped: the average is (10 + 20) / 2 = 15, doubled to 30. Counting it as
    // zero would give 20.
    EXPECT_EQ(media->Value(), Variant(30.0));
    t.Last();
    t.Edit();
    t.FieldByName("VALOR")->SetAsInteger(5);
    t.Post();
    // The former null now counts as 5, so 10 + 20 + 5 = 35.
    EXPECT_EQ(total->Value(), Variant(35));
    t.SetFilter("GRUPO = 'a'");
    t.SetFiltered(true);
    // Only rows the filter lets through are summed: 10 + 5.
    EXPECT_EQ(total->Value(), Variant(15));
    t.Last();
    t.Delete();
    EXPECT_EQ(total->Value(), Variant(10));
    // Counts the one row left in the filtered view; the table still holds the "b" row too.
    EXPECT_EQ(t.ComputeAggregate("COUNT(*)"), Variant(1));
    EXPECT_EQ(t.RowValue(0, total), Variant(10));
}

TEST(PersistentFields, MustMatchAColumn)
{
    TClientDataSet src;
    src.FieldDefs().Add("A", ftInteger);
    src.CreateDataSet();
    const TDataPacket p = src.Data();

    TClientDataSet t;
    t.CreateField("B", ftInteger);
    try {
        t.SetData(p);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'B' not found");
    }
    // The packet has column A only, so persistent field B finds no match and the failed open
    // leaves the dataset closed. B itself remains, which makes creating it again a duplicate.
    EXPECT_FALSE(t.Active());
    EXPECT_THROW(t.CreateField("B", ftInteger), EDatabaseError); // duplicate
}
