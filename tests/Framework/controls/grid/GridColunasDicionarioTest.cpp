// Grid columns from the dictionary: captions, editors by control kind, the settings splitters.
#include "Framework/controls/grid/ColunasDicionario.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Decodes a narrow literal as UTF-8, which accented captions need in order to compare equal.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Builds a dictionary attribute with each of its texts different, so a test can tell from the
// result whether the full description, the abbreviation or the hint was used.
TSatrib Atributo(const QString& tipoControle, const QString& propriedade = {}, const QString& tipo = {})
{
    TSatrib a;
    a.Campo = "CAMPO";
    a.Descricao = U("Descrição completa");
    a.DisplayAbreviado = "Abrev.";
    a.hint = "Dica";
    a.TipoControle = tipoControle;
    a.PropriedadeControle = propriedade;
    a.Tipo = tipo;
    return a;
}

// The masks are given by position, with 2, 3, 4, 6 and 4 decimals. DecimalDisplayFormatByType
// relies on these texts to see which one a type selects.
TMascarasDecimais Mascaras()
{
    return {"#,##0.00", "#,##0.000", "#,##0.0000", "#,##0.000000", "#,##0.0000"};
}

// Runs AjusteDaColuna with neutral settings: no abbreviation, captions not forced and no search
// image. The column's present format is "0.0", a text none of the masks has, so a result of "0.0"
// means the format was left alone.
TAjusteColuna Ajuste(const TSatrib& a, TFieldType tipo = ftString, bool temEditor = false)
{
    TColunaAtual atual;
    atual.TipoCampo = tipo;
    atual.TemEditor = temEditor;
    atual.DisplayFormatAtual = "0.0";
    return AjusteDaColuna(a, atual, false, false, Mascaras(), 0, false);
}

// Checks which editor class the control kind leads to, and what decides when the kind is blank or
// unknown.
TEST(GridColunasDicionario, EditorByControlKind)
{
    struct Caso
    {
        const char* kind;
        const char* propriedade;
        const char* tipo;
        TFieldType campo;
        const char* classe;
    };
    // Kinds are compared with their case, so "checkbox" is unknown and falls back to a text edit,
    // though the lookup is accepted in two spellings. A blank kind, even one of spaces, leaves the
    // choice to the type: ftCurrency and ftFloat get a calculator, ftInteger a text edit.
    const Caso casos[] = {
        {"CheckBox", "S;N;X", "", ftString, "TcxCheckBoxProperties"},
        {"checkbox", "S;N", "", ftString, "TcxTextEditProperties"}, // exact comparison
        {"LOOKUPCOMBOBOX", "", "", ftString, "TcxComboBoxProperties"},
        {"lookupComboBox", "", "", ftString, "TcxComboBoxProperties"},
        {"Pesquisa", "", "", ftInteger, "TcxButtonEditProperties"},
        {"Memo", "", "", ftMemo, "TcxBlobEditProperties"},
        {"Data", "", "", ftDate, "TcxDateEditProperties"},
        {"DataHora", "", "", ftDateTime, "TcxDateEditProperties"},
        {"Hora", "", "", ftTime, "TcxTimeEditProperties"},
        {"RTF", "", "", ftMemo, "TcxRichEditProperties"},
        {"Lista", "", "", ftString, "TcxImageComboBoxProperties"},
        {"Imagem", "ifmFit", "", ftBlob, "TcxImageProperties"},
        {"", "", "ftCurrency", ftCurrency, "TcxCalcEditProperties"},
        {"  ", "", "ftFloat", ftFloat, "TcxCalcEditProperties"},
        {"", "", "ftInteger", ftInteger, "TcxTextEditProperties"},
        {"Desconhecido", "", "", ftString, "TcxTextEditProperties"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.kind);
        const TAjusteColuna r = Ajuste(Atributo(c.kind, c.propriedade, c.tipo), c.campo);
        // Stops the test if there is no editor, since the next check reads through the optional.
        ASSERT_TRUE(r.Editor.has_value());
        EXPECT_EQ(r.Editor->Classe, c.classe);
    }
}

// Goes through the kinds one by one and checks the settings that come with each editor.
TEST(GridColunasDicionario, EditorSettingsOfEachKind)
{
    // The property lists the stored values in order: S when checked, then N when unchecked. The
    // texts shown, Sim and Não, do not come from it.
    TSatrib check = Atributo("CheckBox", "S;N;X");
    check.SomenteLeitura = true;
    // The editor is copied out, because the adjustment that holds it is a temporary and ends with
    // this line.
    const TEditorColuna c = *Ajuste(check).Editor;
    EXPECT_EQ(c.ValorMarcado, "S");
    EXPECT_EQ(c.ValorDesmarcado, "N");
    EXPECT_EQ(c.TextoMarcado, "Sim");
    EXPECT_EQ(c.TextoDesmarcado, U("Não"));
    EXPECT_TRUE(c.ReadOnly);
    EXPECT_TRUE(c.PostImediato);
    EXPECT_EQ(c.Alinhamento, TEditorColuna::alDireita);

    // A lookup posts as soon as an item is chosen, narrows while the user types, and takes the
    // item on Tab.
    const TEditorColuna l = *Ajuste(Atributo("LOOKUPCOMBOBOX")).Editor;
    EXPECT_TRUE(l.PostImediato && l.FiltroIncremental && l.DropDownRedimensionavel && l.PostaValorNoTab);

    // The search button's image needs both the index and the image list.
    TColunaAtual atual;
    // Index 7 is kept when there is an image list. Without the list, or with index 0, the result
    // is -1, which stands for no image.
    EXPECT_EQ(AjusteDaColuna(Atributo("Pesquisa"), atual, false, false, Mascaras(), 7, true).Editor->IndiceImagemBotao, 7);
    EXPECT_EQ(AjusteDaColuna(Atributo("Pesquisa"), atual, false, false, Mascaras(), 7, false).Editor->IndiceImagemBotao, -1);
    EXPECT_EQ(AjusteDaColuna(Atributo("Pesquisa"), atual, false, false, Mascaras(), 0, true).Editor->IndiceImagemBotao, -1);
    // Alt+Down must act as a click on the button, so that the search can be opened from the
    // keyboard.
    const TEditorColuna p = *Ajuste(Atributo("Pesquisa")).Editor;
    EXPECT_EQ(p.AcaoBotao, TEditorColuna::abPesquisa);
    EXPECT_TRUE(p.AltBaixoClicaBotao);
    EXPECT_EQ(Ajuste(Atributo("RTF")).Editor->AcaoBotao, TEditorColuna::abRTF);

    const TEditorColuna m = *Ajuste(Atributo("Memo")).Editor;
    EXPECT_TRUE(m.MostraComoTexto && m.BarrasRolagem && m.EdicaoMemo);
    EXPECT_FALSE(Ajuste(Atributo("Data")).Editor->ComHora);
    EXPECT_TRUE(Ajuste(Atributo("DataHora")).Editor->ComHora);

    // A list's items come from the attribute itself, as pairs of shown text and stored value, and
    // they keep their order: the second is Física with value F.
    TSatrib lista = Atributo("Lista");
    lista.ValoresLista = {{U("Jurídica"), "J"}, {U("Física"), "F"}};
    const TEditorColuna li = *Ajuste(lista).Editor;
    ASSERT_EQ(li.Itens.size(), 2u);
    EXPECT_EQ(li.Itens[1].Texto, U("Física"));
    EXPECT_EQ(li.Itens[1].Valor, "F");
    EXPECT_EQ(li.Alinhamento, TEditorColuna::alEsquerda);

    // The mode is matched by name, and a name that is not known gives ifmNormal instead of an
    // error.
    EXPECT_EQ(Ajuste(Atributo("Imagem", "ifmFit")).Editor->ModoImagem, TEditorColuna::ifmFit);
    EXPECT_EQ(Ajuste(Atributo("Imagem", "ifmOutro")).Editor->ModoImagem, TEditorColuna::ifmNormal);
    EXPECT_EQ(Ajuste(Atributo("Imagem")).Editor->ClasseGrafico, "TdxSmartImage");
}

// Checks the display format each decimal type receives when no control kind is set.
TEST(GridColunasDicionario, DecimalDisplayFormatByType)
{
    // The type name is compared without regard to case, as the upper-case percentage shows.
    // ftCurrency has a fixed format of its own and does not use the masks passed in.
    const std::pair<const char*, const char*> casos[] = {
        {"ftSistemaFloatVlUnitario", "#,##0.00"},   {"FTSISTEMAFLOATPERCENTUAL", "#,##0.000"},
        {"ftSistemaFloatQuantidade", "#,##0.0000"}, {"ftSistemaFatorConversao", "#,##0.000000"},
        {"ftCurrency", ",0.00;-,0.00"},             {"ftSistemaFloatDecimal4", "#,##0.0000"},
        {"ftFloat", "0.0"}, // keeps the editor's
    };
    for (const auto& [tipo, formato] : casos) {
        SCOPED_TRACE(tipo);
        EXPECT_EQ(Ajuste(Atributo("", "", tipo), ftFloat).Editor->DisplayFormat, formato);
    }
}

// An empty Editor in the result means "leave the column's editor as it is". That happens for an
// unknown or blank kind when the column already has one, while a known kind such as Memo replaces
// it.
TEST(GridColunasDicionario, UnknownKindKeepsADesignedEditor)
{
    EXPECT_FALSE(Ajuste(Atributo("Outro"), ftString, true).Editor.has_value());
    EXPECT_FALSE(Ajuste(Atributo(""), ftInteger, true).Editor.has_value());
    EXPECT_TRUE(Ajuste(Atributo("Memo"), ftMemo, true).Editor.has_value());
}

// Caption and Focavel are optional, and an absent value means no change to the column.
TEST(GridColunasDicionario, CaptionHintAndFocus)
{
    TSatrib a = Atributo("");
    a.SomenteLeitura = true;
    TColunaAtual atual;
    // The two flags are for abbreviated and forced captions. With both off no caption is given,
    // but the hint is, and a read-only attribute takes the focus away.
    TAjusteColuna r = AjusteDaColuna(a, atual, false, false, Mascaras(), 0, false);
    EXPECT_FALSE(r.Caption.has_value()); // a framework table keeps its captions
    EXPECT_EQ(r.HeaderHint, "Dica");
    ASSERT_TRUE(r.Focavel.has_value());
    EXPECT_FALSE(*r.Focavel);
    // Forcing alone gives the full description; with the abbreviation also asked for, the short
    // text wins.
    EXPECT_EQ(AjusteDaColuna(a, atual, false, true, Mascaras(), 0, false).Caption.value_or(""), U("Descrição completa"));
    EXPECT_EQ(AjusteDaColuna(a, atual, true, true, Mascaras(), 0, false).Caption.value_or(""), "Abrev.");

    atual.Focada = true; // the focused column keeps its focus setting
    EXPECT_FALSE(AjusteDaColuna(a, atual, false, false, Mascaras(), 0, false).Focavel.has_value());
    // Starts again from a plain column, so the focus set above does not carry over. A column that
    // cannot take the focus already needs no change, and none is reported.
    atual = {};
    atual.Focavel = false;
    EXPECT_FALSE(AjusteDaColuna(a, atual, false, false, Mascaras(), 0, false).Focavel.has_value());
}

// The three lists look alike but are split by different rules, so the splitters cannot replace one
// another.
TEST(GridColunasDicionario, SettingLists)
{
    // Table names are split at commas and semicolons, trimmed and put in upper case, and empty
    // pieces are dropped.
    EXPECT_EQ(TabelasControle(" tclientes, tcidades;; "), (QStringList{"TCLIENTES", "TCIDADES"}));
    EXPECT_EQ(TabelasControle(" tcliente "), QStringList{"TCLIENTE"});
    EXPECT_TRUE(TabelasControle("  ").isEmpty());

    EXPECT_EQ(CamposIgnoradosAoDuplicar("A;B"), (QStringList{"A", "B"}));
    // A comma anywhere makes it the separator, and semicolons then belong to the names: "A,B;C" is
    // A and "B;C". With no comma the semicolon separates.
    EXPECT_EQ(CamposIgnoradosAoDuplicar("A,B;C"), (QStringList{"A", "B;C"}));
    EXPECT_EQ(CamposIgnoradosAoDuplicar(" A, B "), (QStringList{"A", "B"}));
    EXPECT_TRUE(CamposIgnoradosAoDuplicar("").isEmpty());

    // Empty pieces are dropped here too, but blanks are kept, so "B " stays with its space.
    EXPECT_EQ(CamposDisplayAbreviado("A;;B "), (QStringList{"A", "B "}));
}

// A lookup setting holds the fields, the query and the return pairs, in that order.
TEST(GridColunasDicionario, LookupPieces)
{
    struct Caso
    {
        const char* texto;
        QStringList pecas;
    };
    // A bar or a line break separates the pieces unless it is inside quotes, so 'a|b' stays in its
    // query. Leading blanks and empty pieces go, while a trailing blank remains, as in "NOME ".
    const Caso casos[] = {
        {"NOME|select NOME from TCIDADE|COD_CIDADE=CODIGO", {"NOME", "select NOME from TCIDADE", "COD_CIDADE=CODIGO"}},
        {"  NOME ||  select 'a|b' from T| X=Y", {"NOME ", "select 'a|b' from T", "X=Y"}},
        {"NOME\nselect \"x|y\" from T\r\nA=B", {"NOME", "select \"x|y\" from T", "A=B"}},
        {"NOME|select 1", {"NOME", "select 1"}},
        {"", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(PecasLookup(QString::fromUtf8(c.texto)), c.pecas);
    }
    // The search setting is read by position, so empty and blank pieces must be kept: dropping the
    // second one here would move NOME into its place.
    EXPECT_EQ(PecasPesquisa("TCIDADE||NOME|| "), (QStringList{"TCIDADE", "", "NOME", "", " "}));
}

// The second argument is a set of separator characters, not one separator text.
TEST(GridColunasDicionario, FieldPairs)
{
    // Both sides of a pair are trimmed, and a piece without an equals sign, such as "semigual", is
    // skipped.
    const auto pares = ParesCampos(" COD_CIDADE = CODIGO ,NOME_CIDADE=NOME;semigual;", ";,");
    ASSERT_EQ(pares.size(), 2u);
    EXPECT_EQ(pares[0], std::make_pair(QString("COD_CIDADE"), QString("CODIGO")));
    EXPECT_EQ(pares[1], std::make_pair(QString("NOME_CIDADE"), QString("NOME")));
    EXPECT_EQ(ParesCampos("A=B,C", ";").size(), 1u); // a comma is not a separator here
}

// The filter is built from pairs of names and a function that supplies the row's value, so it can
// be checked with no dataset.
TEST(GridColunasDicionario, ColumnSearchFilterQuotesTheRowValues)
{
    const auto valor = [](const QString& campo) { return campo == "NOME" ? QString("O'Brien") : QString("SP"); };
    // The quote inside the value is doubled, which keeps O'Brien a single literal.
    EXPECT_EQ(FiltroPesquisaColuna("", {{"NOME", "NOME"}}, valor), "NOME = 'O''Brien'");
    // Conditions are added to the given filter with "and", in the order of the pairs. The first
    // name of a pair is the one written.
    EXPECT_EQ(FiltroPesquisaColuna("ATIVO = 1", {{"NOME", "NOME"}, {"UF", "ESTADO"}}, valor),
              "ATIVO = 1 and NOME = 'O''Brien' and UF = 'SP'");
    // With no pairs the given filter comes back as it was, with no trailing "and".
    EXPECT_EQ(FiltroPesquisaColuna("ATIVO = 1", {}, valor), "ATIVO = 1");
}

} // namespace

namespace {

// A parameter is filled by its name: date and time, the session globals, a field of the master
// row, or a field of the row itself.
TEST(GridColunasDicionario, LookupParametersByName)
{
    TClientDataSet mestre;
    mestre.FieldDefs().Add("CODIGO", ftInteger);
    mestre.CreateDataSet();
    mestre.AppendRecord({Variant(42)});
    TDataSource fonteMestre;
    fonteMestre.SetDataSet(&mestre);
    TClientDataSet linha;
    linha.FieldDefs().Add("UF", ftString, 2);
    linha.CreateDataSet();
    linha.AppendRecord({Variant(QString("SP"))});

    XCodEmpresaAtual = 3;
    XCodUsuario = 9;
    TParams p;
    // Names are matched without regard to case. The order matters to the checks below, which read
    // the parameters by index.
    for (const char* n : {"Now", "date", "cod_Empresa", "COD_USUARIO", "MASTERSOURCE_CODIGO", "uf"})
        p.Add(n);
    try {
        // The row has no master source yet, so MASTERSOURCE_CODIGO cannot be filled and the call
        // must throw.
        PreencheParametrosLookup(p, &linha);
        ADD_FAILURE() << "the master parameter needs a master";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("QORControle Query lookup MASTERFIELD NÃO DEFINIDO"));
    }
    // The same parameters are filled again once the master is set, so the failed attempt does not
    // stand in the way of a second one.
    linha.SetMasterSource(&fonteMestre);
    PreencheParametrosLookup(p, &linha);
    EXPECT_EQ(p[0].DataType(), ftDateTime);
    EXPECT_EQ(p[1].DataType(), ftDateTime);
    // "date" gives the day without a time, though its type is ftDateTime just as for "Now".
    EXPECT_EQ(p[1].AsDateTime(), Date());
    EXPECT_EQ(p[2].AsInteger(), 3);
    EXPECT_EQ(p[3].AsInteger(), 9);
    // The prefix is taken off and the rest is looked up in the master, so MASTERSOURCE_CODIGO is
    // CODIGO, 42. The parameter also takes the field's type.
    EXPECT_EQ(p[4].AsInteger(), 42);
    EXPECT_EQ(p[4].DataType(), ftInteger);
    EXPECT_EQ(p[5].AsString(), "SP");

    // A parameter with no field to fill it is an error, not a query run with it unset.
    struct Caso { const char* nome; const char* erro; };
    // A master that lacks the field gives the same message as no master at all, while a field
    // missing from the row is reported by name.
    const Caso casos[] = {{"CIDADE", "Field 'CIDADE' not found"},
                          {"MASTERSOURCE_NOME", "QORControle Query lookup MASTERFIELD NÃO DEFINIDO"}};
    for (const Caso& c : casos) {
        // A new list with this one parameter makes sure the error comes from it and not from an
        // earlier name.
        TParams faltando;
        faltando.Add(c.nome);
        try {
            PreencheParametrosLookup(faltando, &linha);
            ADD_FAILURE() << c.nome << " has no field";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.erro)) << c.nome;
        }
    }
    TParams semLinha;
    semLinha.Add("UF");
    // Without a row, a parameter that needs a field of it is an error too, not a crash on the null
    // pointer.
    EXPECT_THROW(PreencheParametrosLookup(semLinha, nullptr), Exception);
    // Both are globals, so they go back to 0 for the tests that follow.
    XCodEmpresaAtual = 0;
    XCodUsuario = 0;
}

} // namespace
