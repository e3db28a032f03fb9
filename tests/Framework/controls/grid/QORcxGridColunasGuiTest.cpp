// The framework grid's columns from the fixture dictionary: captions, editors and image fit,
// the company's decimal masks, lookup combos and the column search.
#include "tests/Framework/controls/grid/QORcxGridFixture.h"
#include "Framework/data/PrecisaoDecimal.h"
#include "platform/ui/ImageList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>

using namespace frameworkgridtest;

namespace {

// Follows one grid from its dictionary settings to the picture on screen: editors, captions,
// adding and removing a column, and what is drawn.
TEST_F(GradeFirebird, ColumnsFromTheDictionary)
{
    Grade({"CODIGO", "NOME", "TIPO", "SITUACAO", "NOME_CIDADE", "ATIVO", "LIMITE", "DATA_CADASTRO", "OBS", "COD_CIDADE"});
    struct Caso
    {
        const char* campo;
        const char* classe;
        TGridColumnKind kind;
    };
    // The editor class and the column kind are checked apart because they are not one to one: the
    // list in TIPO and the lookup in NOME_CIDADE have different classes but share gkLookupCombo.
    const Caso casos[] = {
        {"CODIGO", "TcxTextEditProperties", gkText},
        {"TIPO", "TcxImageComboBoxProperties", gkLookupCombo},
        {"SITUACAO", "TcxTextEditProperties", gkText}, // "LISTA" is not "Lista"
        {"NOME_CIDADE", "TcxComboBoxProperties", gkLookupCombo},
        {"ATIVO", "TcxCheckBoxProperties", gkCheck},
        {"LIMITE", "TcxCalcEditProperties", gkCalc},
        {"DATA_CADASTRO", "TcxDateEditProperties", gkDate},
        {"OBS", "TcxBlobEditProperties", gkMemo},
        {"COD_CIDADE", "TcxButtonEditProperties", gkButton},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(grade->PropertiesClassName(Coluna(c.campo)), c.classe);
        EXPECT_EQ(Coluna(c.campo)->Kind(), c.kind);
    }
    // The editor settings go with the column: the lookup's typing and drop-down, the memo's bars.
    const TGridEditorProperties& lookup = Coluna("NOME_CIDADE")->Properties();
    EXPECT_TRUE(lookup.IncrementalFiltering);
    EXPECT_TRUE(lookup.SizeableDropDown);
    EXPECT_TRUE(lookup.PostPopupValueOnTab);
    // TIPO is also drawn as a combo, so this shows that the typing and drop-down settings belong
    // to the lookup's editor and not to the kind.
    const TGridEditorProperties& lista = Coluna("TIPO")->Properties();
    EXPECT_FALSE(lista.IncrementalFiltering || lista.SizeableDropDown || lista.PostPopupValueOnTab);
    EXPECT_EQ(Coluna("OBS")->Properties().ScrollBars, gsbBoth);
    QStringList itens;
    for (const TGridComboItem& item : Coluna("TIPO")->Properties().Items)
        itens << item.Value.AsString() + "=" + item.Text;
    // Sorting leaves the order of the dictionary's rows out of the comparison.
    itens.sort();
    EXPECT_EQ(itens, (QStringList{"E=Estrangeiro", U("F=Física"), U("J=Jurídica")}));
    EXPECT_EQ(Coluna("ATIVO")->Properties().DisplayChecked, "Sim");
    // The stored value comes from the dictionary as text, while "Sim" is what the user sees.
    EXPECT_EQ(Coluna("ATIVO")->Properties().CheckedValue.AsString(), "1");
    EXPECT_EQ(Coluna("CODIGO")->HeaderHint(), U("Código do cliente"));
    // The cell shows the item's text, Física, and not the stored F.
    EXPECT_EQ(Celula(0, "TIPO").data().toString(), U("Física"));

    // Abbreviated captions accumulate and force the other captions.
    grade->SetProp_CamposDisplayAbreviado("nome");
    grade->SetProp_CamposDisplayAbreviado("TIPO");
    EXPECT_EQ(Coluna("NOME")->Caption(), "Nm.");
    // LIMITE was not asked to be abbreviated and still gets the full description, because naming
    // any column makes the grid set the captions of the others.
    EXPECT_EQ(Coluna("LIMITE")->Caption(), U("Limite de crédito"));
    EXPECT_EQ(grade->CamposDisplayAbreviadoLista(), (QStringList{"nome", "TIPO"}));

    // A column added later in the same view is found again by its name.
    TGridColumn* criada = grade->CriaCampo("SITUACAO", true, 0, true);
    EXPECT_EQ(criada, Coluna("SITUACAO"));
    // The column's name is the text GradeClientes followed by the field.
    EXPECT_EQ(criada->Name(), "GradeClientesSITUACAO");
    // Removing a column hides it and takes it off the user's list for customization, but the
    // object remains, so the pointer may still be read below.
    grade->RemoverCampo("SITUACAO", 0);
    EXPECT_FALSE(criada->Visible());
    EXPECT_FALSE(grade->VisibleForCustomization(criada));

    // On screen: each column in sight under its caption, the removed one nowhere, the first
    // row's code, name and kind drawn.
    const QImage foto = Grava("grade-colunas-dicionario");
    QHeaderView* h = View()->TreeView()->header();
    EXPECT_TRUE(h->isSectionHidden(criada->Index()));
    int vistas = 0;
    for (int c = 0; c < View()->ColumnCount(); ++c) {
        TGridColumn* col = View()->Columns(c);
        // Hidden columns and those that run past the right edge of the header are skipped: one at
        // 300 with a width of 80 ends at 380 and does not count in a header 350 wide.
        if (!col->Visible() || h->sectionViewportPosition(col->Index()) + h->sectionSize(col->Index()) > h->viewport()->width())
            continue;
        ++vistas;
        // More than one colour in the header's area means that something is drawn over the
        // background.
        EXPECT_GT(CoresNaRegiao(foto, CabecalhoNaFoto(foto, col)), 1) << col->FieldName().toStdString();
    }
    // Without this the loop could skip each column and the test would pass having looked at
    // nothing.
    EXPECT_GE(vistas, 3);
    for (const char* campo : {"CODIGO", "NOME", "TIPO"})
        EXPECT_GT(CoresNaRegiao(foto, NaFoto(foto, Celula(0, campo)), 1), 1) << campo;
}

// Changes one attribute of the loaded dictionary and applies it again, once for each fit mode.
TEST_F(GradeFirebird, AnImageColumnTakesItsFitModeFromTheDictionary)
{
    Grade({"CODIGO", "OBS"});
    // The table gives a const pointer to its entry in XTabelasSistema. The distance from the start
    // of the array is the entry's index, and through that index the loop below reaches the same
    // entry in writable form.
    const TSTabela* clientes = tb.TabelaDicionario();
    ASSERT_TRUE(clientes);
    TSatrib* obs = nullptr;
    for (TSatrib& a : XTabelasSistema[static_cast<size_t>(clientes - XTabelasSistema.data())].Campos)
        if (a.Campo == "OBS")
            obs = &a;
    ASSERT_TRUE(obs);
    obs->TipoControle = "Imagem";
    const struct
    {
        const char* nome;
        TImageFit modo;
    } casos[] = {
        {"ifmNormal", TImageFit::Normal},
        {"ifmStretch", TImageFit::Stretch},
        {"ifmProportionalStretch", TImageFit::ProportionalStretch},
        {"ifmFit", TImageFit::Fit},
        {"ifmFill", TImageFit::Fill},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Changing the dictionary does nothing to the grid by itself; the settings must be loaded
        // again before the column shows the new mode.
        obs->PropriedadeControle = c.nome;
        grade->CarregarPropriedadeCases(View(), false);
        EXPECT_EQ(grade->PropertiesClassName(Coluna("OBS")), "TcxImageProperties");
        EXPECT_EQ(Coluna("OBS")->Kind(), gkImage);
        EXPECT_EQ(Coluna("OBS")->Properties().ImageFit, c.modo);
    }
}

// The number of decimals is a setting of the company, so the masks must be read before the grid
// applies them to its columns.
TEST_F(GradeFirebird, DecimalMasksOfTheCompany)
{
    // Reads company 1's decimals into the static masks of TPrecisaoDecimal.
    TPrecisaoDecimal::AjustaCasasDecimais(&con, 1);
    TTB itens;
    itens.SetConnection(&con);
    itens.SetTableName("TPEDIDO_ITEM");
    itens.prop_TabelaVaziaPrimeiraExecucao = false;
    TDS fonteItens;
    fonteItens.SetDataSet(&itens);
    grade = std::make_unique<TGradeTeste>(nullptr, &janela);
    grade->CriaVisao();
    grade->Views(0)->SetDataSource(&fonteItens);
    grade->CriaCampo("QTDE", false, 0, false);
    grade->CriaCampo("VALOR", false, 0, false);
    itens.Open();
    grade->Loaded();
    EXPECT_EQ(Coluna("QTDE")->Properties().DisplayFormat, TPrecisaoDecimal::MascaraQuantidade);
    // The check above compares with the static mask and would also pass if both were empty; this
    // one pins the text, with three decimals.
    EXPECT_EQ(Coluna("QTDE")->Properties().DisplayFormat, "#,##0.000");
    EXPECT_EQ(Coluna("VALOR")->Properties().DisplayFormat, TPrecisaoDecimal::MascaraValor);
    // The grid is a member of the fixture and outlives this function, while its table and source
    // are locals. It must go first or it would keep pointers to objects that are gone.
    grade.reset();
    // The masks are static, and clearing them keeps this company's decimals out of other tests.
    TPrecisaoDecimal::MascaraQuantidade.clear();
    TPrecisaoDecimal::MascaraValor.clear();
}

TEST_F(GradeFirebird, AGridOverAnotherDatasetUsesItsDictionaryTables)
{
    // A plain client dataset: captions come from the named tables, the first table that has the field wins.
    TClientDataSet ds;
    ds.FieldDefs().Add("NOME", ftString, 60);
    ds.FieldDefs().Add("TOTAL", ftFloat);
    ds.FieldDefs().Add("UF", ftString, 2);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QString("X")), Variant(12.5), Variant(QString("SP"))});
    TDataSource f;
    f.SetDataSet(&ds);
    grade = std::make_unique<TGradeTeste>(nullptr, &janela);
    grade->CriaVisao();
    grade->Views(0)->SetDataSource(&f);
    for (const char* c : {"NOME", "TOTAL", "UF"})
        grade->CriaCampo(c, false, 0, false);
    grade->Loaded();
    // This is the starting point: the caption is the field name until tables are named, so the
    // later "Nome" can only come from the dictionary.
    EXPECT_EQ(Coluna("NOME")->Caption(), "NOME"); // no tables named: the dataset's own
    // The names may be in lower case and are searched in this order.
    grade->SetProp_TabelasControleCases("tpedido, tcidade");
    grade->CarregarPropriedadeCases(grade->Views(0), false);
    EXPECT_EQ(Coluna("TOTAL")->Caption(), "Total");
    // The format is the fixed one for ftCurrency, which shows that the type is read from the
    // dictionary: the dataset itself has TOTAL as a plain float.
    EXPECT_EQ(Coluna("TOTAL")->Properties().DisplayFormat, ",0.00;-,0.00");
    EXPECT_EQ(Coluna("NOME")->Caption(), "Nome");
    EXPECT_EQ(Coluna("UF")->Caption(), "UF");
    // The grid must be released before ds and f, the locals it reads from, leave scope.
    grade.reset();
}

// Choosing a city must fill both the name and the code, and a text that matches no city must empty
// them.
TEST_F(GradeFirebird, LookupComboFillsAndCopiesItsReturnFields)
{
    Grade({"CODIGO", "NOME", "COD_CIDADE", "NOME_CIDADE"});
    // The cast gives null if the cell opened another kind of editor, which the next line turns
    // into a failure.
    auto* combo = qobject_cast<QComboBox*>(Edita(Celula(4, "NOME_CIDADE")));
    ASSERT_TRUE(combo);
    Mensagens();
    QStringList itens;
    for (int i = 0; i < combo->count(); ++i)
        itens << combo->itemText(i);
    EXPECT_EQ(itens, (QStringList{"CAMPINAS", U("SÃO PAULO")})); // COD_EMPRESA given whatever its case
    // The open combo stands over its cell, its text drawn.
    const QImage foto = Grava("grade-lookup");
    EXPECT_TRUE(combo->isVisible());
    const QRect celula = NaFoto(foto, Celula(4, "NOME_CIDADE"));
    EXPECT_TRUE(celula.intersects(NaFoto(foto, *combo)));
    EXPECT_GT(CoresNaRegiao(foto, NaFoto(foto, *combo)), 1);
    // Item 0 is CAMPINAS in the list checked above, and its code is 2.
    combo->setCurrentIndex(0);
    View()->PostEditingData();
    // Only the name was edited; the code arrives through the return pairs of the lookup.
    EXPECT_EQ(tb.FieldByName("COD_CIDADE")->AsInteger(), 2);
    EXPECT_EQ(tb.FieldByName("NOME_CIDADE")->AsString(), "CAMPINAS");
    EXPECT_EQ(tb.State(), dsBrowse); // posted at once

    // A text not in the list clears every return field.
    combo = qobject_cast<QComboBox*>(Edita(Celula(4, "NOME_CIDADE")));
    ASSERT_TRUE(combo);
    Mensagens();
    combo->setEditText("OUTRA");
    View()->PostEditingData();
    EXPECT_TRUE(tb.FieldByName("COD_CIDADE")->IsNull());
    EXPECT_TRUE(tb.FieldByName("NOME_CIDADE")->AsString().isEmpty()); // the city's lookup: no city, no name
    EXPECT_TRUE(dialogos->Messages().empty());
}

// Works the lookup from the keyboard: typing narrows the list, and Tab takes the item and moves on
// in one step.
TEST_F(GradeFirebird, ALookupNarrowsAsTypedAndTabTakesTheItemOfTheList)
{
    Grade({"CODIGO", "NOME_CIDADE", "NOME", "COD_CIDADE"});
    const QModelIndex celula = Celula(4, "NOME_CIDADE");
    auto* combo = qobject_cast<QComboBox*>(Edita(celula));
    ASSERT_TRUE(combo && combo->isEditable());
    Mensagens();
    // The cell's present text must go first, or the typed letter would be added to it and match
    // something else.
    combo->lineEdit()->clear();
    Tecla(combo->lineEdit(), Qt::Key_C, Qt::NoModifier, "c");
    QAbstractItemView* lista = combo->completer()->popup();
    ASSERT_TRUE(lista->isVisible());
    // Of the two cities CAMPINAS alone matches "c", so Tab has a single item to take.
    ASSERT_EQ(lista->model()->rowCount(), 1);
    EXPECT_EQ(lista->model()->index(0, 0).data().toString(), "CAMPINAS");
    // A QPointer turns null when its object is destroyed, which lets the test check the editor's
    // end without touching freed memory.
    QPointer<QComboBox> editor(combo);
    // The key goes to the list and not to the line edit, because an open popup is what receives
    // the keyboard.
    Tecla(lista, Qt::Key_Tab);
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(tb.FieldByName("NOME_CIDADE")->AsString(), "CAMPINAS");
    EXPECT_EQ(tb.FieldByName("COD_CIDADE")->AsInteger(), 2); // through the lookup's return pairs
    // NOME follows NOME_CIDADE in the list of columns given above, so it is the next cell.
    EXPECT_EQ(View()->TreeView()->currentIndex(), Celula(4, "NOME")); // and on to the next cell
    // A widget released with deleteLater lives until its deferred delete event is handled. Sending
    // those events here makes the check below see it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(dialogos->Messages().empty());
}

// Runs a search from the column's button: a handler sets the base filter, the row adds its value,
// and the choice is copied back.
TEST_F(GradeFirebird, ColumnSearchFiltersByTheRowAndCopiesTheChoice)
{
    TGradeTeste& g = Grade({"CODIGO", "NOME", "COD_CIDADE", "NOME_CIDADE"});
    QStringList depois;
    // The filter is passed by reference, so what the handler puts there becomes the start of the
    // search's filter.
    g.OnAntesInicarPesquisa = [](TGridColumn*, const QString& campo, QString& filtro) {
        EXPECT_EQ(campo, "COD_CIDADE");
        filtro = "UF = 'SP'";
    };
    g.OnDepoisPesquisa = [&](TGridColumn*, const QString& campo, const QString& valor) { depois << campo + "=" + valor; };
    // The row is found first and then edited. The name set here is a pending value, and the search
    // must use it although it has not been posted.
    tb.Locate("CODIGO", Variant(101));
    tb.Edit();
    tb.FieldByName("NOME_CIDADE")->SetAsString("O'BRIEN");
    // Stands for the user's choice in the search screen, city 2.
    g.CidadeEscolhida = 2;
    auto* e = Edita(Celula(tb.ActiveRow(), "COD_CIDADE"));
    ASSERT_TRUE(e);
    Tecla(e, Qt::Key_Down, Qt::AltModifier);
    // The handler's condition comes first and the row's follows with its quote doubled.
    EXPECT_EQ(g.FiltroDaPesquisa, "UF = 'SP' and NOME = 'O''BRIEN'");
    EXPECT_EQ(g.NomePesquisa, "CIDADES");
    EXPECT_EQ(tb.FieldByName("COD_CIDADE")->AsInteger(), 2);
    EXPECT_EQ(tb.FieldByName("NOME_CIDADE")->AsString(), "CAMPINAS");
    // The event comes once for each field copied back, both times with the search column's name
    // and with the value just copied.
    EXPECT_EQ(depois, (QStringList{"COD_CIDADE=2", "COD_CIDADE=CAMPINAS"}));
    // Drops the edit, so the copied values are not posted.
    tb.Cancel();

    // A kind of screen needs the shared connection and the company table.
    TTB cidades;
    // Returns the exception's text, or an empty text if the call went through, so that both
    // failures can be compared in one line each.
    auto mensagem = [&] {
        try {
            g.Executa(&cidades, "CIDADES", "tpProduto");
        } catch (const Exception& ex) {
            return ex.Message();
        }
        return QString();
    };
    EXPECT_EQ(mensagem(), U("XTBEmpresa não atribuido em funcoes"));
    // The company table is still unset, yet the message changes, which shows that the connection
    // is checked first.
    XConexao = nullptr;
    EXPECT_EQ(mensagem(), U("Connection não atribuido em funcoes"));
}

// Compares the button's icon by identity and then by the pixels drawn, for indexes inside and
// outside the list.
TEST_F(GradeFirebird, ASearchColumnsButtonShowsTheLibrarysSearchImage)
{
    TImageList imagens;
    std::vector<QColor> cores;
    // Four images, each filled with one hue a quarter turn from the last, so a single pixel is
    // enough to tell which was drawn.
    for (int i = 0; i < 4; ++i) {
        cores.push_back(QColor::fromHsv(i * 90, 255, 230).toRgb()); // QColor equality also compares the colour model
        QPixmap p(16, 16);
        p.fill(cores.back());
        imagens.Add(p);
    }
    struct Caso
    {
        const char* caso;
        int indice;
        bool comLista;
        bool glifo;
    };
    // With four images the usable indexes are 1 to 3. Index 0 means no image even though the list
    // has one there, and 4 is one past the end.
    const Caso casos[] = {
        {"an image of the list", 2, true, true},
        {"the last image", 3, true, true},
        {"index 0 is no image", 0, true, false},
        {"past the end", 4, true, false},
        {"without the list", 2, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // Both globals are set before the grid is made, because its columns take the search image
        // when they are set up.
        XListaImagens = c.comLista ? &imagens : nullptr;
        XIndiceImagemPesquisa = c.indice;
        Grade({"CODIGO", "COD_CIDADE"});
        ASSERT_EQ(Coluna("COD_CIDADE")->Kind(), gkButton);
        auto* e = qobject_cast<QLineEdit*>(Edita(Celula(0, "COD_CIDADE")));
        ASSERT_TRUE(e);
        ASSERT_FALSE(e->actions().isEmpty());
        const QIcon icone = e->actions().front()->icon();
        // Equal cache keys mean the same icon and not just one that looks alike. In the other
        // cases the button has an icon of its own, so the keys must differ.
        EXPECT_EQ(icone.cacheKey() == imagens.Icon(c.indice).cacheKey(), c.glifo);
        // What the editor draws: the image's colour, or none of the list's colours.
        const QImage tela = e->grab().toImage();
        // Counts the pixels of the editor's picture that have exactly the colour of each image.
        std::vector<int> pontos(cores.size(), 0);
        for (int y = 0; y < tela.height(); ++y)
            for (int x = 0; x < tela.width(); ++x)
                for (size_t k = 0; k < cores.size(); ++k)
                    pontos[k] += tela.pixelColor(x, y) == cores[k];
        // Each colour is checked, not just the wanted one: for index 2 colour 2 must be present
        // and 0, 1 and 3 absent. When no image applies, none of the four may appear.
        for (size_t k = 0; k < cores.size(); ++k)
            EXPECT_EQ(pontos[k] > 0, c.glifo && static_cast<int>(k) == c.indice) << k << ": " << pontos[k];
    }
}

} // namespace
