// The code field on the fixture database: checking typed codes on exit, the return
// objects, its properties and the focus changes that are no exit.
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/search/Pesquisa.h"
#include "platform/ui/binding/EditColours.h"
#include "tests/Framework/controls/fields/QORControleFixture.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <tuple>

using namespace testsupport;

namespace {

// Checks what leaving a TTBCustom does with the code typed in it: look the code up in a table and
// fill the return objects, or show a message and clear the bound field. The fixture puts the
// client row in edit mode and binds campo to COD_CIDADE. Most tests then type through Digitado,
// leave through Sai, and read the recorded dialogs, the dataset field, the description edit and
// the exit counter. Tests that need another table, no requirement or untouched designer settings
// build a field of their own on the same window.
class TBCustomFB : public CamposFirebird
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the field is bound to the dataset and data
        // source it prepares. The dataset is already editing when the field is bound, so an exit
        // can write to the record.
        CamposFirebird::SetUp();
        clientes.Open();
        clientes.Edit();
        campo = std::make_unique<TTBCustom>(&tela, &dono);
        campo->SetName("edtCidade");
        campo->SetProp_CampoRetorno("codigo");
        campo->SetProp_CampoRetorno2("nome");
        campo->SetProp_IndiceTabelaPesquisa("codigo"); // the table has no company column
        // Given in lower case with a file extension on purpose; the first test reads the name back
        // as TCIDADE.
        campo->SetProp_NomeTabela("tcidade.db");
        campo->SetDataSource(&fonte);
        campo->SetDataField("COD_CIDADE");
        campo->SetProp_ObjetoRetorno2(&descricao);
        // Counts exits that were accepted. A refused code must leave the count as it was.
        campo->OnExit = [this] { ++saidas; };
    }
    void TearDown() override
    {
        // The field goes first, while the dataset and window it is tied to still exist. Cancel
        // then drops the pending edit before the base closes things down.
        campo.reset();
        clientes.Cancel();
        CamposFirebird::TearDown();
    }
    // Stands in for typing: setting the text from code is not a user edit, so the data link is
    // told separately that a change is pending. Tests on a bound field need both steps before Sai.
    void Digitado(const QString& texto)
    {
        campo->setText(texto);
        campo->DataLink().Modified(true);
    }

    TComponent dono;
    QWidget tela;
    // A member that is also a Qt child of tela. It must stay declared after tela so that it is
    // destroyed first and leaves the parent's child list; otherwise tela would try to delete an
    // object that is not on the heap.
    QLineEdit descricao{&tela};
    std::unique_ptr<TTBCustom> campo;
    int saidas = 0;
};

} // namespace

TEST_F(TBCustomFB, AKnownCodeFillsTheDescriptionAndAnUnknownOneShowsTheMessage)
{
    ASSERT_NE(campo->XTb(), nullptr);
    EXPECT_EQ(campo->prop_NomeTabela(), QStringLiteral("TCIDADE"));
    EXPECT_TRUE(campo->prop_Obrigatorio()); // a return object makes it required
    EXPECT_TRUE(descricao.isReadOnly());
    EXPECT_EQ(EditorBackground(&descricao), clCorFundo);

    // City 2 exists, so one exit writes 2 to COD_CIDADE, puts its name in the description and
    // raises the counter from 0 to 1.
    Digitado("2");
    Sai(campo.get());
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(clientes.FieldByName("COD_CIDADE")->AsInteger(), 2);
    EXPECT_EQ(descricao.text(), QStringLiteral("CAMPINAS"));
    EXPECT_EQ(saidas, 1);

    Digitado("99");
    Sai(campo.get());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, QString::fromUtf8("Código não encontrado!"));
    EXPECT_TRUE(clientes.FieldByName("COD_CIDADE")->IsNull()); // cleared while editing
    EXPECT_EQ(saidas, 1);                                      // no exit event

    // Codes are compared as typed text, quotes included.
    dialogos->Clear();
    // The apostrophe would end an SQL string literal early if it were pasted in unescaped, so the
    // expected result is the plain "not found" message and no database error.
    Digitado("A'1");
    Sai(campo.get());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, QString::fromUtf8("Código não encontrado!"));

    // An empty text is not checked and empties the return objects.
    dialogos->Clear();
    // The old text is planted so that an empty description afterwards proves it was cleared on
    // this exit.
    descricao.setText("x");
    Digitado("");
    Sai(campo.get());
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(descricao.text(), QString());
}

TEST_F(TBCustomFB, AFocusChangeThatIsNoMoveBetweenControlsDoesNotCheck)
{
    // 99 is an unknown code, so a check would have left a message. Silence together with a zero
    // exit count shows that both focus reasons skip the check and the event.
    Digitado("99");
    Sai(campo.get(), Qt::ActiveWindowFocusReason);
    Sai(campo.get(), Qt::PopupFocusReason);
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(saidas, 0);
}

TEST_F(TBCustomFB, WithoutRequirementAnyTextIsKeptWithoutAQuery)
{
    // This field has no return object and is not marked required, which is what turns the lookup
    // off. QUALQUER is no city code, yet it must reach NOME_CIDADE unchanged.
    TTBCustom livre(&tela);
    livre.SetProp_IndiceTabelaPesquisa("codigo");
    livre.SetProp_NomeTabela("TCIDADE");
    livre.SetDataSource(&fonte);
    livre.SetDataField("NOME_CIDADE");
    // Taken after the properties are set, so statements caused by the set-up itself are not
    // counted against the exit.
    const int consultas = fab.Log->size();
    livre.setText("QUALQUER");
    livre.DataLink().Modified(true);
    Sai(&livre);
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(fab.Log->size(), consultas);
    EXPECT_EQ(clientes.FieldByName("NOME_CIDADE")->AsString(), QStringLiteral("QUALQUER"));
}

TEST_F(TBCustomFB, ATableWithACompanyColumnNeedsTheScreensCompanyTable)
{
    TTBCustom cliente(&tela, &dono);
    cliente.SetName("edtCliente");
    cliente.SetProp_NomeTabela("TCLIENTE");
    // Set by hand because there is no return object yet to make the field required; without it the
    // exit would check nothing.
    cliente.SetProp_Obrigatorio(true);
    cliente.setText("1");
    Sai(&cliente);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text,
              QString::fromUtf8("Propriedade _TBEmpresa do TTBCustom \"edtCliente\" está vazia!"));

    // Company 1 as the screen would hold it. With it assigned, client code 2 can be looked up
    // within that company and returns MARIA SILVA.
    TTB empresa;
    empresa.SetConnection(&con);
    empresa.SetTableName("TEMPRESA");
    empresa.SetFilter("CODIGO = 1");
    empresa.SetFiltered(true);
    empresa.Open();
    cliente.SetProp_TBEmpresa(&empresa);
    cliente.SetProp_ObjetoRetorno2(&descricao);
    cliente.SetProp_CampoRetorno2("nome");
    dialogos->Clear();
    // The field has no data source, so setting the text is enough and no data link has to be
    // marked as modified.
    cliente.setText("2");
    Sai(&cliente);
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(descricao.text(), QStringLiteral("MARIA SILVA"));
}

TEST_F(TBCustomFB, PropertyEdges)
{
    // A message made only of blanks counts as none and brings the default text back.
    campo->SetProp_Mensagem("   ");
    EXPECT_EQ(campo->prop_Mensagem(), QString::fromUtf8("Código não encontrado!"));
    campo->SetProp_Mensagem("Outra");
    EXPECT_EQ(campo->prop_Mensagem(), QStringLiteral("Outra"));

    TTBCustom outro(&tela);
    // A push button is not accepted as a return object: the property stays null and the field does
    // not become required. The label below is accepted, and its "x" is emptied on assignment.
    QPushButton botao;
    outro.SetProp_ObjetoRetorno(&botao);
    EXPECT_EQ(outro.prop_ObjetoRetorno(), nullptr);
    EXPECT_FALSE(outro.prop_Obrigatorio());
    QLabel rotulo("x");
    outro.SetProp_ObjetoRetorno(&rotulo);
    EXPECT_EQ(outro.prop_ObjetoRetorno(), &rotulo);
    EXPECT_TRUE(outro.prop_Obrigatorio());
    EXPECT_EQ(rotulo.text(), QString());

    // Once the table is set, a second name is ignored: the same lookup table object stays in place
    // and the name is still TCIDADE.
    TTB* antes = campo->XTb();
    campo->SetProp_NomeTabela("TCLIENTE");
    EXPECT_EQ(campo->XTb(), antes);
    EXPECT_EQ(campo->prop_NomeTabela(), QStringLiteral("TCIDADE"));
    campo->SetProp_UserCaption1("novo");
    EXPECT_EQ(campo->prop_UserCaption1(), QStringLiteral("NOVO"));
    // Script names reach the properties.
    EXPECT_EQ(campo->property("_CampoRetorno2").toString(), QStringLiteral("nome"));
    EXPECT_EQ(campo->property("DataField").toString(), QStringLiteral("COD_CIDADE"));
}

TEST_F(TBCustomFB, EntryAndExitColoursFollowTheSwitchAndTheState)
{
    // A global switch that other tests see too, hence the reset at the end.
    MudaCor = true;
    Entra(campo.get());
    // The expected colour goes through QColor and back so that it has the same form as the one
    // read from the editor.
    EXPECT_EQ(EditorBackground(campo.get()), QColorToColor(ColorToQColor(clCorHint)));
    Digitado("1");
    Sai(campo.get());
    EXPECT_EQ(EditorBackground(campo.get()), QColorToColor(ColorToQColor(clCorDigitacao)));
    clientes.Cancel();
    const TColor browse = EditorBackground(campo.get());
    // Red on black serves as a marker: if entry had recoloured the field while the dataset is
    // browsing, the red would be gone.
    SetEditorColours(campo.get(), clRed, clBlack);
    Entra(campo.get());
    EXPECT_EQ(EditorBackground(campo.get()), clRed); // browsing: nothing changes
    (void)browse;

    // A field bound to no dataset keeps its colours through entry and exit.
    TTBCustom livre(&tela);
    livre.SetProp_NomeTabela("tcidade.db");
    SetEditorColours(&livre, clRed, clBlack);
    Entra(&livre);
    EXPECT_EQ(EditorBackground(&livre), clRed);
    EXPECT_EQ(EditorFont(&livre), clBlack);
    livre.setText("1");
    Sai(&livre);
    EXPECT_EQ(EditorBackground(&livre), clRed);
    EXPECT_EQ(EditorFont(&livre), clBlack);
    MudaCor = false;
}

TEST_F(TBCustomFB, LoadingAndAdjustingSetTheEditFrameAndTheButtonShowsAnEllipsis)
{
    struct Caso
    {
        const char* passo;
        std::function<void(TTBCustom&)> Aplica;
        int naoFocado, focado;
        TEditFrameStyle estiloNaoFocado, estiloFocado;
    };
    // One row per step, unfocused values before focused ones. Ajusta, for example, must give a
    // bottom border in box style without focus and a left border in etched style with it.
    const Caso casos[] = {
        {"Ajusta", [](TTBCustom& c) { c.Ajusta(); }, efBottom, efLeft, efsBox, efsEtched},
        {"Loaded", [](TTBCustom& c) { c.Loaded(); }, efTop, efAll, efsEtched, efsBox},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.passo);
        TTBCustom campo(&tela);
        // Designed otherwise, so that only the step's own settings show.
        campo.Frame() = TEditFrame{true, efTop, efsEtched, efLeft, efsEtched, clWindow};
        // Starts opposite to the expected value, like Enabled in the frame above, so the step has
        // to change both.
        campo.SetCtl3D(false);
        c.Aplica(campo);
        EXPECT_FALSE(campo.Frame().Enabled);
        EXPECT_EQ(campo.Frame().NonFocusBorders, c.naoFocado);
        EXPECT_EQ(campo.Frame().NonFocusStyle, c.estiloNaoFocado);
        EXPECT_EQ(campo.Frame().FocusBorders, c.focado);
        EXPECT_EQ(campo.Frame().FocusStyle, c.estiloFocado);
        EXPECT_TRUE(campo.Ctl3D());
        EXPECT_TRUE(campo.BorderSingle());
        EXPECT_TRUE(campo.ParentCtl3D());
        EXPECT_TRUE(campo.ParentFont());
    }

    // Three dots side by side on the search button.
    ASSERT_GE(campo->ButtonCount(), 1);
    const QImage icone = campo->Button(0)->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icone.isNull());
    // Samples one row of the 16x16 icon: x = 3, 8 and 13 must fall on the dots and 0, 5, 10 and 15
    // in the gaps. Row 3 must be blank above them. Only alpha is read, so the dots may have any
    // colour.
    const int y = 11;
    for (int x : {3, 8, 13})
        EXPECT_GT(qAlpha(icone.pixel(x, y)), 128) << x;
    for (int x : {0, 5, 10, 15})
        EXPECT_EQ(qAlpha(icone.pixel(x, y)), 0) << x;
    EXPECT_EQ(qAlpha(icone.pixel(8, 3)), 0);
}

TEST_F(TBCustomFB, AScreenWithCodeFields)
{
    campo->Ajusta();
    campo->Loaded();
    auto* l = new QLabel("Cidade", &tela);
    l->move(8, 8);
    campo->move(8, 28);
    campo->resize(120, 24);
    descricao.move(136, 28);
    descricao.resize(240, 24);
    tela.resize(390, 64);
    tela.show();
    Digitado("1");
    Sai(campo.get());
    EXPECT_EQ(descricao.text(), QString::fromUtf8("SÃO PAULO"));
    // The code typed and the description found are drawn.
    const QImage foto = testsupport::SalvaTela(tela, QStringLiteral("tbcustom"));
    // A region with a single colour would be a blank box, so more than one is required.
    EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, tela, *campo)), 1);
    EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, tela, descricao)), 1);
}

TEST_F(TBCustomFB, ProductModeAcceptsAManufacturerCodeAndRefusesADuplicateReference)
{
    {
        auto c = banco->Connect();
        c->Open();
        c->Execute("recreate table TPRODUTO (COD_EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOME VARCHAR(40), "
                   "CODIGO_NA_FABRICA VARCHAR(20), REFERENCIA VARCHAR(20), PRIMARY KEY (COD_EMPRESA, CODIGO))");
        // Each product has its own factory code, but products 2 and 3 share REF-D, which provides
        // the duplicate case.
        for (const char* sql : {"insert into TPRODUTO values (1, 1, 'Parafuso', 'FAB-1', 'REF-X')",
                                "insert into TPRODUTO values (1, 2, 'Porca', 'FAB-2', 'REF-D')",
                                "insert into TPRODUTO values (1, 3, 'Arruela', 'FAB-3', 'REF-D')"})
            c->Execute(sql);
        c->Close();
    }
    // The new table is described by hand in the system table list, with company and code as its
    // key, because it was created outside the fixture's own tables.
    TSTabela produto;
    produto.NomeTabela = "TPRODUTO";
    produto.IndicePrimario = "COD_EMPRESA;CODIGO";
    for (const auto& [nome, tipo, chave] : std::initializer_list<std::tuple<const char*, const char*, bool>>{
             {"COD_EMPRESA", "ftInteger", true}, {"CODIGO", "ftInteger", true}, {"NOME", "ftString", false},
             {"CODIGO_NA_FABRICA", "ftString", false}, {"REFERENCIA", "ftString", false}}) {
        TSatrib a;
        a.Campo = nome;
        a.Tipo = tipo;
        a.Tamanho = QString(tipo) == "ftString" ? 40 : 0;
        a.Chave = chave;
        produto.Campos.push_back(a);
    }
    XTabelasSistema.push_back(produto);

    TTB empresa;
    empresa.SetConnection(&con);
    empresa.SetTableName("TEMPRESA");
    empresa.SetFilter("CODIGO = 1");
    empresa.SetFiltered(true);
    empresa.Open();
    // An in-memory row receives the product code, so no database table has to hold it. It stays in
    // insert state for all the cases.
    TMemTable item;
    item.FieldDefs().Add("PRODUTO", ftInteger);
    item.CreateDataSet();
    item.Append();
    TDataSource fonteItem;
    fonteItem.SetDataSet(&item);
    TPesquisaGeral pesquisa;
    // Together with assigning this search to the field, this puts the field in product mode.
    pesquisa.SetTipoTelaPesquisa(tpProduto);

    TTBCustom p(&tela, &dono);
    p.SetName("edtProduto");
    p.SetProp_Pesquisa(&pesquisa);
    p.SetProp_TBEmpresa(&empresa);
    p.SetProp_NomeTabela("TPRODUTO");
    p.SetDataSource(&fonteItem);
    p.SetDataField("PRODUTO");
    ASSERT_FALSE(p.prop_Obrigatorio()); // product mode checks all the same

    const struct
    {
        const char* digitado;
        int produto; // 0: refused
        const char* mensagem;
    } casos[] = {
        {"fab-2", 2, nullptr},
        {"ref-x", 1, nullptr},
        {"ref-d", 0, "\"Número da Peça no Fabricante\" ou \"Referência\" cadastrado em duplicidade. "
                     "Acesse a pesquisa para selecionar o correto"},
        {"nada", 0, "Código não encontrado!"},
    };
    // The lower-case "fab-2" finds FAB-2 and stores 2, and "ref-x" stores 1. Then "ref-d" matches
    // two products and is refused, so the null read afterwards also proves that the 1 from the
    // case before was cleared.
    for (const auto& c : casos) {
        dialogos->Clear();
        p.setText(QString::fromUtf8(c.digitado));
        p.DataLink().Modified(true);
        Sai(&p);
        if (c.produto) {
            EXPECT_TRUE(dialogos->Messages().empty()) << c.digitado;
            EXPECT_EQ(item.FieldByName("PRODUTO")->AsInteger(), c.produto) << c.digitado;
        } else {
            ASSERT_EQ(dialogos->Messages().size(), 1u) << c.digitado;
            EXPECT_EQ(dialogos->Messages()[0].text, QString::fromUtf8(c.mensagem)) << c.digitado;
            EXPECT_TRUE(item.FieldByName("PRODUTO")->IsNull()) << c.digitado;
        }
    }
    item.Cancel();
    p.SetProp_Pesquisa(nullptr);
}
