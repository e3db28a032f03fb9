// Screen scripts over our widgets through the control units: VCL names for geometry,
// texts, looks and lists; controls built by scripts; events driven by real input; the
// units of absent packs.
#include "Framework/scripting/ScriptLibraries.h"
#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/DBEdit.h"

#include "../../platform/script/ScriptRunner.h"
#include "tests/support/Telas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zeq::script;
using zeq::script::testing::runScript;

namespace {

// Scripts act on real Qt widgets under VCL names, and the tests compare the script's own output
// with the state Qt reports. The fixture builds a form with one or two controls of each kind and
// adds them to an engine, where scripts find them by object name. Tests use run when the output
// matters, or load when routines must stay behind for later events. Event tests show the form,
// send input through Qt and collect what the routines write. The engine must go before the form,
// which owns the controls.
class WidgetScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }

    void SetUp() override
    {
        // The form has no parent, so the unique_ptr owns it; the controls below are its children
        // and are deleted with it.
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("Form1"));
        form->resize(420, 300);
        panel = make<QFrame>("Panel1", form.get());
        panel->setGeometry(200, 10, 200, 150);
        label = make<QLabel>("Label1", form.get());
        edit = make<QLineEdit>("Edit1", form.get());
        edit2 = make<QLineEdit>("Edit2", form.get());
        button = make<QPushButton>("Button1", form.get());
        check = make<QCheckBox>("CheckBox1", form.get());
        memo = make<QPlainTextEdit>("Memo1", form.get());
        combo = make<QComboBox>("ComboBox1", form.get());
        engine = std::make_unique<TScriptEngine>();
        // The object names are set by now, and scripts use them as identifiers. A control that a
        // test makes later must be added to the engine by that test.
        for (QObject* o : std::initializer_list<QObject*>{form.get(), panel, label, edit, edit2, button, check, memo, combo})
            engine->AddComponent(o);
    }
    void TearDown() override
    {
        // The engine goes first, while the widgets it knows still exist; deleting the form then
        // takes the remaining children along.
        engine.reset();
        form.reset();
    }

    // The parent owns the new widget, so the returned pointer is only borrowed. The object name
    // given here is the one scripts use.
    template <class W>
    W* make(const char* name, QWidget* parent)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    std::string run(const char* source) { return runScript(*engine, QString::fromUtf8(source)); }

    // Compiles and runs the script's main block, leaving its routines for events.
    void load(const char* source)
    {
        engine->SetSource(QString::fromUtf8(source));
        const TRunResult r = engine->Execute();
        // A fatal assertion in a helper returns from the helper alone, so the calling test would
        // still go on after a script that failed to load.
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }

    // Only the form and the engine are owned here. The raw pointers refer to children of the form,
    // and tests that free a control set its pointer to null.
    std::unique_ptr<QWidget> form;
    QFrame* panel = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QLineEdit* edit2 = nullptr;
    QPushButton* button = nullptr;
    QCheckBox* check = nullptr;
    QPlainTextEdit* memo = nullptr;
    QComboBox* combo = nullptr;
    std::unique_ptr<TScriptEngine> engine;
};

TEST_F(WidgetScripts, ScriptPlacesAndCaptionsTheControls)
{
    // Sets each property from the script and reads it back twice, by the script's WriteLn and
    // through Qt below, so that a value merely remembered by the script side would not pass.
    ASSERT_EQ(run(R"(uses Forms, StdCtrls, ExtCtrls;
begin
  Form1.Caption := 'Cadastro de Clientes';
  Label1.Left := 12; Label1.Top := 20; Label1.Width := 150; Label1.Height := 22;
  Label1.Caption := 'Razão social';
  Label1.Hint := 'Nome completo';
  Label1.Font.Name := 'DejaVu Sans'; Label1.Font.Size := 12; Label1.Font.Style := [fsBold, fsItalic];
  Label1.Font.Color := clRed;
  Edit1.SetBounds(12, 48, 170, 24);
  Edit1.Text := 'ACME Ltda';
  Edit1.Enabled := False;
  Button1.Caption := '&Gravar';
  Button1.Left := Edit1.Left; Button1.Top := Edit1.Top + Edit1.Height + 8;
  CheckBox1.Caption := 'Ativo'; CheckBox1.Checked := True; CheckBox1.Top := 120;
  Panel1.Color := clYellow;
  Edit2.Parent := Panel1; Edit2.Left := 5; Edit2.Top := 5;
  ComboBox1.Visible := False;
  Memo1.SetBounds(12, 150, 180, 120);
  Memo1.Lines.Text := 'linha 1'#13#10'linha 2';
  WriteLn(Label1.Left, ' ', Label1.Width, ' ', Label1.Caption, ' ', Label1.Font.Size, ' ',
          fsBold in Label1.Font.Style, ' ', fsUnderline in Label1.Font.Style, ' ', Label1.Font.Color = clRed);
  WriteLn(Edit1.Text, ' ', Edit1.Enabled, ' ', CheckBox1.Checked, ' ', ComboBox1.Visible, ' ', Panel1.Color = clYellow);
  WriteLn(Edit2.Parent = Panel1, ' ', Form1.Caption);
end.)"),
              "12 150 Razão social 12 True False True\n"
              "ACME Ltda False True False True\n"
              "True Cadastro de Clientes");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Cadastro de Clientes"));
    EXPECT_EQ(label->geometry(), QRect(12, 20, 150, 22));
    EXPECT_EQ(label->text(), QStringLiteral("Razão social"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Nome completo"));
    EXPECT_EQ(label->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(label->font().pointSize(), 12);
    EXPECT_TRUE(label->font().bold());
    EXPECT_TRUE(label->font().italic());
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::red));
    EXPECT_EQ(edit->geometry(), QRect(12, 48, 170, 24));
    EXPECT_EQ(edit->text(), QStringLiteral("ACME Ltda"));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("&Gravar"));
    // Top comes from the script's sum: Edit1.Top 48 + Height 24 + 8 = 80.
    EXPECT_EQ(button->pos(), QPoint(12, 80));
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(panel->palette().color(panel->backgroundRole()), QColor(Qt::yellow));
    EXPECT_EQ(edit2->parentWidget(), panel);
    EXPECT_EQ(edit2->pos(), QPoint(5, 5));
    // Asks isHidden because the form is not shown yet, and isVisible would be false for any of its
    // children.
    EXPECT_TRUE(combo->isHidden());
    EXPECT_EQ(memo->geometry(), QRect(12, 150, 180, 120));
    // The script writes #13#10 between the lines, while Qt's plain text has a single line feed
    // there.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("linha 1\nlinha 2"));

    // Qt hides a widget when its parent changes, so Edit2 appears with the form only if setting
    // Parent undid that.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(edit2->isVisible()); // moved into the panel and still shown
    // What the script made is drawn: the texts, the label's in red.
    const QImage foto = testsupport::SalvaTela(*form, QStringLiteral("widget-scripts-form"));
    // A region with a single colour would mean that nothing was drawn there, so more than one is
    // asked for.
    for (QWidget* w : std::initializer_list<QWidget*>{label, edit, button, memo})
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, *form, *w), 1), 1)
            << w->objectName().toStdString();
    const QRect rotulo = testsupport::RegiaoNaTela(foto, *form, *label);
    // Counts the clearly red pixels inside the label. The limits leave room for smoothed glyph
    // edges, whose colour lies between the text and the background.
    int vermelhos = 0;
    for (int y = rotulo.top(); y <= rotulo.bottom(); ++y)
        for (int x = rotulo.left(); x <= rotulo.right(); ++x) {
            const QColor c = foto.pixelColor(x, y);
            vermelhos += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(vermelhos, 0);
}

// Form1 is not shown yet and reads False, while its label reads True. Edit2 likewise keeps its own
// Enabled flag as True inside the disabled panel.
TEST_F(WidgetScripts, VisibleAndEnabledAreTheControlsOwnFlags)
{
    // a child not hidden on purpose counts as visible before its form is shown, and a
    // disabled parent leaves the child's own flag alone
    EXPECT_EQ(run(R"(uses StdCtrls, ExtCtrls;
begin
  Edit2.Parent := Panel1;
  Panel1.Enabled := False;
  WriteLn(Label1.Visible, ' ', Form1.Visible, ' ', Edit2.Enabled, ' ', Panel1.Enabled);
  Label1.Hide; WriteLn(Label1.Visible);
  Label1.Show; WriteLn(Label1.Visible);
end.)"),
              "True False True False\nFalse\nTrue");
    EXPECT_FALSE(edit2->isEnabled()); // Qt's effective state follows the parent
}

TEST_F(WidgetScripts, MoreMembersRoundTrip)
{
    // The untouched Edit2 reports MaxLength 0, the VCL's way of saying no limit, although a
    // QLineEdit has a large default of its own. A negative width is taken as 0, so -5 reads back
    // as 0.
    EXPECT_EQ(run(R"(uses StdCtrls;
begin
  Edit1.Tag := 42; Edit1.MaxLength := 10; Edit1.ReadOnly := True; Edit1.TabStop := False;
  WriteLn(Edit1.Tag, ' ', Edit1.MaxLength, ' ', Edit1.ReadOnly, ' ', Edit1.TabStop, ' ', Edit2.MaxLength);
  Memo1.ReadOnly := True;
  Form1.Width := 300;
  WriteLn(Memo1.ReadOnly, ' ', Form1.ClientWidth, ' ', Label1.Tag);
  Edit2.Width := -5;
  WriteLn(Edit2.Width);
  with Label1 do begin Caption := 'dentro do with'; Left := 7; end;
  WriteLn(Label1.Caption, ' ', Label1.Left);
end.)"),
              "42 10 True False 0\nTrue 300 0\n0\ndentro do with 7");
    EXPECT_EQ(edit->maxLength(), 10);
    EXPECT_TRUE(edit->isReadOnly());
    // TabStop := False must clear the Tab bit of the focus policy; the other bits are not looked
    // at.
    EXPECT_EQ(edit->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_TRUE(memo->isReadOnly());
    // The value is above 2147483647, the largest 32-bit integer, and is refused with an error
    // instead of wrapping to a negative position.
    EXPECT_EQ(run("uses StdCtrls; begin Edit1.Left := 3000000000; end."),
              "error: 3000000000 is out of the integer range");
}

// The data-aware editors declare Color, Hint, ReadOnly and Tag of their own: a script's
// write goes there, not to the widget underneath.
TEST_F(WidgetScripts, DataAwareEditorsKeepTheirOwnMembers)
{
    // Made after SetUp filled the engine, so this control has to be added by hand.
    auto* dbEdit = make<TDBEdit>("DBEdit1", form.get());
    engine->AddComponent(dbEdit);
    TDataSource source;
    engine->AddObject(QStringLiteral("DS1"), makeHandle(&source));
    EXPECT_EQ(run(R"(uses DBCtrls;
begin
  DBEdit1.DataSource := DS1;
  DBEdit1.Color := clRed;
  DBEdit1.Tag := 7;
  DBEdit1.Left := 30;
  WriteLn(DBEdit1.ClassName, ' ', DBEdit1.DataSource = DS1, ' ', DBEdit1.Color = clRed, ' ', DBEdit1.Tag, ' ', DBEdit1.Left);
  DBEdit1.DataSource := nil;
  WriteLn(DBEdit1.DataSource = nil, ' ', DBEdit1 is TEdit);
end.)"),
              "TDBEdit True True 7 30\nTrue True");
    // Read through the editor's own C++ accessors, which shows that the script's writes arrived
    // there.
    EXPECT_EQ(dbEdit->Color(), clRed);
    EXPECT_EQ(dbEdit->Tag(), 7);
    EXPECT_EQ(dbEdit->DataSource(), nullptr);
    EXPECT_EQ(dbEdit->x(), 30);
    // Deleted before source leaves scope; left to the form, the editor would outlive the local
    // data source.
    delete dbEdit;
}

TEST_F(WidgetScripts, TabOrderMovesAControlAmongItsSiblings)
{
    // Orders follow creation at first, so Edit1 comes before Edit2. Position 0 moves Edit2 to the
    // front, and 99, past the end, puts Edit1 last, right after ComboBox1. A label takes no part
    // in tabbing and reads -1.
    EXPECT_EQ(run(R"(uses StdCtrls;
begin
  WriteLn(Edit1.TabOrder < Edit2.TabOrder);
  Edit2.TabOrder := 0;
  WriteLn(Edit2.TabOrder, ' ', Edit1.TabOrder > Edit2.TabOrder);
  Edit1.TabOrder := 99;
  WriteLn(Edit1.TabOrder = ComboBox1.TabOrder + 1, ' ', Label1.TabOrder);
end.)"),
              "True\n0 True\nTrue -1");
    QList<QWidget*> chain;
    // Qt's focus chain is a ring, so the walk ends on coming back to the form.
    for (QWidget* w = form->nextInFocusChain(); w && w != form.get(); w = w->nextInFocusChain())
        chain.append(w);
    // The same order must hold in Qt's own chain, which the Tab key follows.
    EXPECT_LT(chain.indexOf(edit2), chain.indexOf(button));
    EXPECT_GT(chain.indexOf(edit), chain.indexOf(combo));
}

TEST_F(WidgetScripts, ClassNamesAreTheVclOnes)
{
    // A QPushButton counts as TButton and as its ancestor TButtonControl, but not as the
    // descendant TBitBtn. The last line uses both cast forms on matching classes, where they give
    // back the same control.
    EXPECT_EQ(run(R"(uses Forms, StdCtrls, ExtCtrls, Buttons, Mask;
begin
  WriteLn(Edit1.ClassName, ' ', Label1.ClassName, ' ', Memo1.ClassName, ' ', Panel1.ClassName, ' ', Button1.ClassName);
  WriteLn(Edit1 is TWinControl, ' ', Edit1 is TControl, ' ', Edit1 is TComponent, ' ', Edit1 is TEdit);
  WriteLn(Edit1 is TMaskEdit, ' ', Button1 is TBitBtn, ' ', Button1 is TButtonControl, ' ', Label1 is TEdit);
  WriteLn(TEdit(Edit1).Text = '', ' ', (Button1 as TButton).Caption = '');
end.)"),
              "TEdit TLabel TMemo TPanel TButton\n"
              "True True True True\n"
              "False False True False\n"
              "True True");
    // An "as" cast to a class the control does not have raises an error, before Text is read.
    EXPECT_EQ(run("uses StdCtrls; begin WriteLn((Label1 as TEdit).Text); end."), "error: Conversão de classe inválida");
}

TEST_F(WidgetScripts, MembersOfAnotherKindOfControlAreUnknown)
{
    // Members are looked up by the control's class, so Checked is unknown on a label although
    // CheckBox1 in the same engine has it.
    EXPECT_EQ(run("uses StdCtrls; begin Label1.Checked := True; end."),
              "error: Unknown member 'Checked' of class 'TLabel'");
    EXPECT_EQ(run("uses StdCtrls; begin WriteLn(Edit1.Lines.Count); end."),
              "error: Unknown member 'Lines' of class 'TEdit'");
    // the VCL names need their unit: without it a widget has only Qt's members
    EXPECT_EQ(runScript("begin Label1.Caption := 'x'; end."), "compile error 1:7: Unknown identifier 'Label1'");
}

TEST_F(WidgetScripts, MemoLinesAndComboItemsAreStringLists)
{
    // The insert at 1 gives primeira, do meio, segunda, and IndexOf ignores case, so 'SEGUNDA' is
    // found at 2. L is the memo's own list and not a copy: one deletion and two additions through
    // it leave 4 lines in the memo. In CommaText the quotes keep "Minas Gerais" together as one
    // item, the third.
    EXPECT_EQ(run(R"(uses StdCtrls;
var L: TStrings;
begin
  Memo1.Lines.Add('primeira');
  Memo1.Lines.Add('segunda');
  Memo1.Lines.Insert(1, 'do meio');
  WriteLn(Memo1.Lines.Count, ' ', Memo1.Lines.IndexOf('SEGUNDA'));
  L := Memo1.Lines;
  L.Delete(0);
  L.Add('');
  L.Add('última');
  WriteLn(L.Count, ' ', Memo1.Text = 'do meio'#13#10'segunda'#13#10#13#10'última');
  ComboBox1.Items.CommaText := 'SP,RJ,"Minas Gerais"';
  ComboBox1.ItemIndex := 2;
  WriteLn(ComboBox1.Items.Count, ' ', ComboBox1.Text, ' ', ComboBox1.ItemIndex);
  Memo1.Lines := ComboBox1.Items;
  WriteLn(Memo1.Lines.Text);
end.)"),
              "3 2\n4 True\n3 Minas Gerais 2\nSP\r\nRJ\r\nMinas Gerais\r\n");
    // Lines.Text ends each line with a line break, the last one too, but the memo itself gets no
    // empty line at its end.
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("SP\nRJ\nMinas Gerais"));
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Minas Gerais"));
    EXPECT_EQ(combo->currentIndex(), 2);

    // what the user changes, the list sees
    memo->clear();
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("b"));
    combo->addItem(QStringLiteral("BA"));
    // The typed text makes two lines, and BA, added from C++, is the fourth item. Both lists read
    // the widget afresh instead of keeping what they held before.
    EXPECT_EQ(run("uses StdCtrls; begin WriteLn(Memo1.Lines.Count, Memo1.Lines.Text, ComboBox1.Items.Count); end."),
              "2a\r\nb\r\n4");
}

TEST_F(WidgetScripts, LinesHeldPastTheirMemoAreFreed)
{
    // L is a global of the script, so it still holds the memo's list when Count is called after
    // the main block has ended.
    load(R"(uses StdCtrls;
var L: TStrings;
procedure Count; begin WriteLn(L.Count); end;
begin L := Memo1.Lines; L.Add('x'); end.)");
    // Deleted from C++ behind the script's back. The list in L must notice this and give an error
    // rather than reach into the dead memo.
    delete memo;
    memo = nullptr;
    TRunResult r;
    // C++ has no arrays of length zero, so one unused element backs an empty span: the routine
    // gets no arguments.
    TScriptValue none[1];
    r = engine->ExecuteSubroutine(u"Count", std::span<TScriptValue>(none, 0));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "o objeto já foi liberado");
}

TEST_F(WidgetScripts, ScriptsBuildControlsOwnedByTheForm)
{
    // The owner given to Create decides who frees a control, and Parent decides where it shows, so
    // a new label has no parent until the script sets one. A TBitBtn is built as a plain push
    // button, hence the class name TButton.
    EXPECT_EQ(run(R"(uses Forms, StdCtrls, ExtCtrls, Buttons;
var L: TLabel; B: TBitBtn;
begin
  L := TLabel.Create(Form1);
  L.Name := 'LbNovo';
  WriteLn(L.Visible, ' ', L.Parent = nil, ' ', L.ClassName);
  L.Parent := Panel1;
  L.Caption := 'Criado'; L.Left := 10; L.Top := 100;
  B := TBitBtn.Create(Form1);
  B.Parent := Form1; B.Caption := 'OK'; B.Visible := False;
  WriteLn(L.Parent = Panel1, ' ', B.ClassName, ' ', B is TButton);
end.)"),
              "True True TLabel\nTrue TButton True");
    // Searching below the panel rather than the form shows that setting Parent really moved the
    // label there.
    auto* created = panel->findChild<QLabel*>(QStringLiteral("LbNovo"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->text(), QStringLiteral("Criado"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(created->isVisible());
    // With no name to go by, the search may return either Button1 or the button the script built.
    // The check below therefore accepts Button1, or another button that has stayed hidden.
    auto* ok = form->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok == button || !ok->isVisible());
}

TEST_F(WidgetScripts, ControlsBuiltWithoutOwnerDieWithTheEngine)
{
    load(R"(uses StdCtrls; var E: TEdit; begin E := TEdit.Create(nil); E.Name := 'Solto'; E.Text := 'x'; end.)");
    // A QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching the freed widget.
    QPointer<QObject> loose;
    // The edit has neither owner nor parent, so it cannot be reached from the form and is looked
    // up among the application's widgets.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("Solto"))
            loose = w;
    ASSERT_FALSE(loose.isNull());
    engine.reset();
    EXPECT_TRUE(loose.isNull());
    EXPECT_EQ(runScript("uses Forms; begin TForm.Create(nil); end."),
              "error: Class 'TForm' cannot be created by scripts");
}

TEST_F(WidgetScripts, ClickAndChangeRunTheirRoutines)
{
    // Stands in for the dialog service while scoped lives, so an error message is recorded instead
    // of opening a dialog that waits for the user.
    auto recorder = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped(recorder);
    QStringList out;
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    // Events are bound by the routine's name as a string. The main block ends before any event
    // comes, and the routines stay callable in the engine.
    load(R"(uses Forms, StdCtrls;
procedure Clicou(Sender: TObject); begin WriteLn('click ' + TButton(Sender).Caption); end;
procedure Mudou(Sender: TObject); begin WriteLn('change ' + Edit1.Text); end;
procedure Marcou(Sender: TObject); begin WriteLn('check ', CheckBox1.Checked); end;
procedure Falha(Sender: TObject); begin raise Exception.Create('falhou no clique'); end;
procedure Duplo(Sender: TObject); begin WriteLn('double ', TMemo(Sender).Name); end;
begin
  Memo1.OnDblClick := 'Duplo';
  Button1.Caption := 'Gravar';
  Button1.OnClick := 'Clicou';
  Edit1.OnChange := 'Mudou';
  CheckBox1.OnClick := 'Marcou';
  Label1.OnClick := 'Falha';
end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::mouseClick(check, Qt::LeftButton);
    check->setChecked(false); // by code too, as a check box's click
    // The text area of a QPlainTextEdit is its viewport, and mouse events arrive there, not at the
    // memo widget.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton);
    // Typing "ab" changes the text twice, so OnChange runs after each letter: first with "a", then
    // with "ab".
    EXPECT_EQ(out.join(u'|').toStdString(), "click Gravar|change a|change ab|check True|check False|double Memo1");
    EXPECT_EQ(engine->Variable(u"Button1").isEmpty(), true); // host objects are no script variables
    ASSERT_TRUE(recorder->Messages().empty());

    // a failing routine is reported, and nothing is thrown into the event loop
    label->setGeometry(0, 0, 80, 20);
    QTest::mouseClick(label, Qt::LeftButton);
    // Exactly one message: the label's routine is the only one of these that raises.
    ASSERT_EQ(recorder->Messages().size(), 1u);
    EXPECT_TRUE(recorder->Messages()[0].text.contains(QStringLiteral("falhou no clique")));

    // the engine gone, the controls go on without it
    engine.reset();
    QTest::mouseClick(button, Qt::LeftButton);
    // Still the six lines from before: the click after the engine's end added none, and the
    // failing routine had written none.
    EXPECT_EQ(out.size(), 6);
}

TEST_F(WidgetScripts, KeyDownSeesVirtualKeysAndZeroSwallows)
{
    QStringList out;
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    // Key is a var parameter, so the value the routine leaves in it decides what happens next: 0
    // stops the key before the edit handles it. The code names the key and not the character, so a
    // typed "x" arrives as Ord('X'), 88.
    load(R"(uses Windows, Controls, StdCtrls;
procedure Tecla(Sender: TObject; var Key: Word; Shift: TShiftState);
begin
  WriteLn(Key, ' ', ssShift in Shift, ' ', ssCtrl in Shift);
  if (Key = Ord('X')) or (Key = VK_DELETE) then Key := 0;
end;
begin Edit1.OnKeyDown := 'Tecla'; end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("axb"));
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_B, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(edit, Qt::Key_5, Qt::KeypadModifier);
    // The x is dropped, leaving "ab". Home moves the cursor to the front, where the swallowed
    // Delete would have removed the a, and the keypad 5 is then inserted there.
    EXPECT_EQ(edit->text(), QStringLiteral("5ab")); // neither the x nor the Delete reached it
    // Shift and Control are pressed as keys of their own before the B, so 16 and 17 come first,
    // each with its own flag already set. The keypad 5 gives 101 and not 53, the code of the 5 in
    // the top row.
    EXPECT_EQ(out.join(u'|').toStdString(), "65 False False|88 False False|66 False False|36 False False|46 False False|16 True False|17 True True|66 True True|116 False False|101 False False");
}

TEST_F(WidgetScripts, KeyPressChangesOrSwallowsTheCharacter)
{
    QStringList out;
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    // OnKeyPress works on the character, unlike OnKeyDown: #0 drops it, and another value replaces
    // what is typed. Return arrives as #13.
    load(R"(uses Windows, StdCtrls;
procedure Letra(Sender: TObject; var Key: Char);
begin
  if Key = #13 then WriteLn('enter')
  else if Key in ['0'..'9'] then Key := #0
  else Key := UpperCase(Key);
end;
procedure Solta(Sender: TObject; var Key: Word; Shift: TShiftState);
begin if Key = VK_RETURN then WriteLn('up'); end;
begin Edit1.OnKeyPress := 'Letra'; Edit1.OnKeyUp := 'Solta'; end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab1c2"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The letters come out in upper case, while 1 and 2 were turned into #0 and never got in.
    EXPECT_EQ(edit->text(), QStringLiteral("ABC"));
    EXPECT_EQ(out.join(u'|').toStdString(), "enter|up");
}

TEST_F(WidgetScripts, KeysOfAnEditableComboBoxReachItsRoutines)
{
    QStringList out;
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    // An editable combo box takes its text through an inner line edit, so the key routine must
    // also work for keys handled there.
    combo->setEditable(true);
    load(R"(uses StdCtrls;
procedure Letra(Sender: TObject; var Key: Char); begin WriteLn(Key); if Key = 'x' then Key := #0; end;
procedure Mudou(Sender: TObject); begin WriteLn('change ', ComboBox1.Text); end;
begin ComboBox1.OnKeyPress := 'Letra'; ComboBox1.OnChange := 'Mudou'; end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("axb"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("ab"));
    // The key routine runs before the text changes. The swallowed x therefore appears without a
    // "change" line after it, and the b extends "a" to "ab".
    EXPECT_EQ(out.join(u'|').toStdString(), "a|change a|x|b|change ab");
}

TEST_F(WidgetScripts, EnterAndExitFollowTheFocus)
{
    QStringList out;
    engine->SetOutput([&](const QString& s) { out << s.trimmed(); });
    load(R"(uses StdCtrls;
procedure Entrou(Sender: TObject); begin WriteLn('enter ', TEdit(Sender).Name); end;
procedure Saiu(Sender: TObject); begin WriteLn('exit ', TEdit(Sender).Name); end;
begin Edit1.OnEnter := 'Entrou'; Edit1.OnExit := 'Saiu'; Edit2.OnEnter := 'Entrou'; end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Focus events depend on the window being active, so it is activated before the focus starts
    // to move.
    QApplication::setActiveWindow(form.get());
    button->setFocus(Qt::TabFocusReason);
    out.clear(); // the window gave its first control the focus: that control's exit is in
    edit->setFocus(Qt::TabFocusReason);
    edit2->setFocus(Qt::TabFocusReason);
    // The exit of the old control comes before the enter of the new one. Edit2 has no OnExit, so
    // nothing more would be written for it.
    EXPECT_EQ(out.join(u'|').toStdString(), "enter Edit1|exit Edit1|enter Edit2");
}

TEST_F(WidgetScripts, ARoutineMayFreeTheControlItRunsFor)
{
    load(R"(uses StdCtrls;
procedure Some(Sender: TObject; var Key: Char); begin Edit1.Free; end;
begin Edit1.OnKeyPress := 'Some'; end.)");
    QPointer<QLineEdit> guard(edit);
    // Sent as a single press, because a full key click would go on to send a release to a control
    // that the routine has freed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(edit, &press);
    // Keeps the event loop running until the edit is gone, so the deletion may come after the
    // handler has returned.
    QTRY_VERIFY(guard.isNull());
    edit = nullptr;
}

TEST_F(WidgetScripts, ARoutineMayFreeTheControlWhoseSignalRunsIt)
{
    // Three cases of freeing the sender: a button inside its click, an edit inside its text
    // change, and a panel whose child check box is still emitting. The last routine also reads the
    // check box after freeing the panel.
    load(R"(uses StdCtrls;
procedure SomeBotao(Sender: TObject); begin Button1.Free; end;
procedure SomeEdit(Sender: TObject); begin Edit1.Free; end;
procedure SomePainel(Sender: TObject); begin Panel1.Free; WriteLn(CheckBox1.Visible); end;
begin
  Button1.OnClick := 'SomeBotao'; Edit1.OnChange := 'SomeEdit';
  CheckBox1.Parent := Panel1; CheckBox1.OnClick := 'SomePainel';
end.)");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Guards are taken before the events, since the raw pointers tell nothing once the widgets are
    // gone.
    QPointer<QPushButton> b(button);
    QPointer<QLineEdit> e(edit);
    QPointer<QCheckBox> c(check);
    QTest::mouseClick(button, Qt::LeftButton);
    edit->setText(QStringLiteral("x"));
    check->setChecked(true); // its container goes, from the check box's own handler
    QTRY_VERIFY(b.isNull() && e.isNull() && c.isNull());
    // Clears the pointers to the freed controls, the panel included, as it went with its check
    // box.
    button = nullptr;
    edit = nullptr;
    check = nullptr;
    panel = nullptr;
}

TEST_F(WidgetScripts, ApplicationAndScreenGlobals)
{
    // Cursors are read as the VCL's numbers: 0 for crDefault and -11 for crHourGlass.
    EXPECT_EQ(run(R"(uses Forms, Controls;
begin
  Application.Title := 'Cadastro';
  WriteLn(Application.Title, ' ', Screen.Width > 0, ' ', Screen.Height > 0, ' ', Screen.Cursor);
  Screen.Cursor := crHourGlass;
  WriteLn(Screen.Cursor);
  Application.ProcessMessages;
  Screen.Cursor := crDefault;
end.)"),
              "Cadastro True True 0\n-11");
    // Going back to crDefault must remove the override altogether. It belongs to the whole
    // application and would otherwise last into later tests.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- units of packs that do not exist here

struct AbsentCase
{
    // One row for each unit: the name used in the uses clause, a class from it if there is one,
    // and the pack that the error message must name.
    const char* unit;
    const char* className; // nullptr: the unit names no class
    const char* pack;
};

class AbsentPacks : public ::testing::TestWithParam<AbsentCase>
{
protected:
    static void SetUpTestSuite() { zeq::scripting::RegisterScriptLibraries(); }
};

TEST_P(AbsentPacks, UsesCompilesAndUsingAClassNamesThePack)
{
    const AbsentCase& c = GetParam();
    const QString unit = QString::fromLatin1(c.unit);
    // Naming the unit must do no harm by itself, so that a script which merely lists it still
    // compiles and runs.
    EXPECT_EQ(runScript(QStringLiteral("uses %1; begin WriteLn('ok'); end.").arg(unit)), "ok");
    if (!c.className)
        return;
    const QString cls = QString::fromLatin1(c.className);
    const std::string expected =
        QStringLiteral("error: %1 is not available: the %2 pack is not installed").arg(cls, QString::fromLatin1(c.pack)).toStdString();
    EXPECT_EQ(runScript(QStringLiteral("uses %1; var X: %2; begin X := %2.Create(nil); end.").arg(unit, cls)), expected);
    // An "is" test on an empty variable answers False without an error, while the cast raises the
    // message even for nil. The False written earlier stays in the output before it.
    EXPECT_EQ(runScript(QStringLiteral("uses %1; var O: TObject; begin WriteLn(O is %2); WriteLn(%2(O) = nil); end.").arg(unit, cls)),
              "False\n" + expected);
}

const AbsentCase absentCases[] = {
    {"Chart", "TChart", "chart"},          {"Series", "TLineSeries", "chart"}, {"TeEngine", "TChartSeries", "chart"},
    {"TeeProcs", "TCustomTeePanel", "chart"}, {"DBChart", "TDBChart", "chart"}, {"TDMULTIP", nullptr, "chart"},
    {"Wwdbgrid", "TwwDBGrid", "data grid"}, {"Wwdbigrd", "TwwCustomDBGrid", "data grid"},
    {"ppReport", "TppReport", "report"},   {"ppEndUsr", "TppDesigner", "report"}, {"ppDBPipe", "TppDBPipeline", "report"},
    {"ppTmplat", "TppTemplate", "report"}, {"daIDE", nullptr, "report"},        {"ppDBBDE", "TppBDEPipeline", "report"},
    {"ppComm", "TppCommunicator", "report"}, {"ppRelatv", "TppRelative", "report"}, {"ppDB", "TppDataPipeline", "report"},
};

// The unit name becomes the test's name. Google Test wants these names unique and made of letters,
// digits or underscores, so a unit may have only one row.
INSTANTIATE_TEST_SUITE_P(Units, AbsentPacks, ::testing::ValuesIn(absentCases),
                         [](const auto& info) { return std::string(info.param.unit); });

} // namespace
