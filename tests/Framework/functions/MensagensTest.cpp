// User messages through a recording dialog service.
#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/MsgConfirmacao2.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// GoogleTest builds a new fixture object for each test, so each one starts with an empty
// recording. SetUp makes that recorder the process-wide dialog service, and the message routines
// reach it from there without being passed anything.
class Mensagens : public ::testing::Test
{
protected:
    void SetUp() override { SetDialogService(rec_); }
    void TearDown() override
    {
        // The wait window is global and would outlive the test. It is closed while the recorder is
        // still installed, so the closing goes to the same service as the showing.
        FechaMensagem();
        SetDialogService(nullptr);
    }
    // For tests that expect exactly one box. The size check does not stop the test, so an empty
    // list is answered with a blank request instead of calling front() on nothing.
    TMessageRequest Unica() const
    {
        const auto m = rec_->Messages();
        EXPECT_EQ(m.size(), 1u);
        return m.empty() ? TMessageRequest{} : m.front();
    }
    std::shared_ptr<TRecordingDialogService> rec_ = std::make_shared<TRecordingDialogService>();
};

TEST_F(Mensagens, MsgInfoIsTheStandardBoxWithOneOk)
{
    EXPECT_EQ(MsgInfo(U("Gravado")), QString());
    const TMessageRequest r = Unica();
    EXPECT_EQ(r.kind, TMessageKind::Info);
    EXPECT_EQ(r.title, U("Informação"));
    EXPECT_EQ(r.text, U("Gravado"));
    // The caller gives no size, so these are the default height and width.
    EXPECT_EQ(r.height, 396);
    EXPECT_EQ(r.width, 860);
    EXPECT_TRUE(r.bringToFront);
    EXPECT_TRUE(r.buttons[0].visible);
    EXPECT_EQ(r.buttons[0].caption, U("OK"));
    EXPECT_FALSE(r.buttons[1].visible);
    EXPECT_FALSE(r.buttons[2].visible);
    EXPECT_FALSE(r.showCheckBox);
    EXPECT_FALSE(r.showTextField);
}

TEST_F(Mensagens, ConfirmationsAreTrueOnlyForTheFirstButton)
{
    struct C
    {
        int botao;
        bool sim;
    };
    // Only button 1 means yes. Button 2, the value -1 and even button 3, which these boxes are not
    // meant to offer, all count as no, so an unexpected answer never confirms an action.
    for (const C c : {C{1, true}, C{2, false}, C{-1, false}, C{3, false}}) {
        rec_->QueueAnswer(c.botao);
        EXPECT_EQ(MsgConfirmacao(U("Excluir?")), c.sim) << c.botao;
        // Each box uses up one queued answer, so the same value is queued again for the second
        // routine.
        rec_->QueueAnswer(c.botao);
        EXPECT_EQ(MsgConfirmacao2(U("Excluir tudo?")), c.sim) << c.botao;
    }
    const auto m = rec_->Messages();
    // Four cases with two boxes each make eight requests, in turn: even indexes come from
    // MsgConfirmacao, odd ones from MsgConfirmacao2.
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[0].kind, TMessageKind::Confirmation);
    EXPECT_EQ(m[0].title, U("Confirmação"));
    EXPECT_EQ(m[0].buttons[0].caption, U("Sim"));
    EXPECT_EQ(m[0].buttons[1].caption, U("Não"));
    EXPECT_TRUE(m[0].buttons[1].visible);
    EXPECT_FALSE(m[0].showCheckBox);
    EXPECT_TRUE(m[0].bringToFront);
    EXPECT_EQ(m[1].kind, TMessageKind::CheckedConfirmation);
    EXPECT_TRUE(m[1].showCheckBox);
    EXPECT_EQ(m[1].checkBoxCaption, U("Deseja realmente executar esta função?"));
    EXPECT_EQ(m[1].buttons[0].caption, U("OK"));
    EXPECT_EQ(m[1].buttons[1].caption, U("Cancelar"));
    EXPECT_FALSE(m[1].bringToFront);
}

TEST_F(Mensagens, MsgErroAndMsgInfo2CarryTheirTitle)
{
    MsgErro(U("Falhou <b>isto</b>"), U("Erro"));
    // Height comes before width, 200 then 300. The final true says that the text is already HTML,
    // so its tags reach the document as they are, while MsgErro escapes the same kind of tags.
    MsgInfo2(U("<b>negrito</b>"), U("Aviso"), 200, 300, true);
    const auto m = rec_->Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, TMessageKind::Error);
    EXPECT_EQ(m[0].title, U("Erro"));
    EXPECT_FALSE(m[0].bringToFront);
    EXPECT_EQ(m[0].document, U("<HTML>Falhou &lt;b&gt;isto&lt;/b&gt;</HTML>")); // plain text stays text
    EXPECT_EQ(m[1].kind, TMessageKind::Info);
    EXPECT_EQ(m[1].title, U("Aviso"));
    EXPECT_EQ(m[1].height, 200);
    EXPECT_EQ(m[1].width, 300);
    EXPECT_EQ(m[1].document, U("<HTML><b>negrito</b></HTML>"));
}

TEST_F(Mensagens, PreparedDocument)
{
    struct C
    {
        const char* texto;
        bool html;
        const char* documento;
    };
    // With html false, special characters become entities and each line end becomes one <br />,
    // with \r\n counting as a single end. Text that already opens with an html tag keeps its tags
    // but still has its accents converted. With html true the characters stay untouched, even a
    // bare \r, and only the enclosing tag is added. That tag is recognised in any letter case, so
    // <Html> is not wrapped twice.
    const std::vector<C> casos{
        {"linha1\rlinha2", false, "<HTML>linha1<br />linha2</HTML>"},
        {"linha1\r\nlinha2\nlinha3", false, "<HTML>linha1<br />linha2<br />linha3</HTML>"},
        {"é & <x> \"q\"", false, "<HTML>&eacute; &amp; &lt;x&gt; &quot;q&quot;</HTML>"},
        {"<html><p>já</p></html>", false, "<html><p>j&aacute;</p></html>"}, // not enclosed again
        {"<Html>x</Html>", true, "<Html>x</Html>"},
        {"<b>é</b>\r", true, "<HTML><b>é</b>\r</HTML>"},
    };
    for (const C& c : casos)
        EXPECT_EQ(TFMsgConfirmacao2::PreparaTexto(U(c.texto), c.html), U(c.documento)) << c.texto;
}

TEST_F(Mensagens, WaitWindowIsHiddenAroundAModalBox)
{
    // A maximum of 0 means that the length of the work is unknown: the window appears without its
    // gauge. The next call, 50 of 100, brings the gauge up in the window.
    Mensagem(U("Importando"), 0, 0);
    ASSERT_NE(FMsg, nullptr);
    EXPECT_FALSE(FMsg->GaugeVisivel());
    Mensagem(U("Importando"), 50, 100);
    EXPECT_TRUE(FMsg->GaugeVisivel());
    EXPECT_EQ(FMsg->Posicao(), 50);
    MsgInfo(U("Metade"));
    // By now the box has been answered, so the wait window must be back.
    EXPECT_TRUE(FMsg->Visivel());
    MsgConfirmacao2(U("Continuar?"));
    FechaMensagem();
    FechaMensagem(); // harmless
    EXPECT_EQ(FMsg, nullptr);
    MsgInfo(U("Sem espera"));
    // Each Mensagem call leaves its own WaitShown, even with the window already up. Both boxes sit
    // between a WaitHidden and a WaitRestored, the second FechaMensagem leaves no entry, and the
    // last box, with no wait window open, has no hide and restore around it.
    const std::vector<QString> esperado{
        U("WaitShown Importando 0/0"),       U("WaitShown Importando 50/100"), U("WaitHidden"),
        U("Message Informação: Metade"),     U("WaitRestored"),                U("WaitHidden"),
        U("Message Confirmação: Continuar?"), U("WaitRestored"),               U("WaitClosed"),
        U("Message Informação: Sem espera"),
    };
    EXPECT_EQ(rec_->Trace(), esperado);
}

TEST_F(Mensagens, FormWithThreeButtonsAndATextField)
{
    // The answer is queued before the form is built, since no separate call here shows the box. It
    // carries both the button and the text typed into the field.
    rec_->QueueAnswer(3, U("motivo digitado"));
    TFMsgConfirmacao2 f(nullptr, U("Escolha"), 300, 500, U("Título"), QString(), true, true, U("Um"), true, U("Dois"),
                        true, U("Três"), false, true, U("inicial"));
    EXPECT_EQ(f.GetBotaoClicado(), 3);
    EXPECT_EQ(f.TextoConfirmacao(), U("motivo digitado"));
    // Button 3 is a valid choice but not the confirming one, so xok stays false; callers with
    // three buttons have to look at GetBotaoClicado.
    EXPECT_FALSE(f.xok);
    // This has to come before the second form is built, because Unica expects a single request.
    const TMessageRequest r = Unica();
    EXPECT_EQ(r.kind, TMessageKind::Form);
    EXPECT_EQ(r.checkBoxCaption, U("Deseja realmente executar esta função.")); // the design caption
    EXPECT_TRUE(r.showTextField);
    EXPECT_EQ(r.textFieldText, U("inicial"));
    EXPECT_EQ(r.buttons[2].caption, U("Três"));
    // The value -1 passes through unchanged, so a caller can tell it from a click on a real
    // button.
    rec_->QueueAnswer(-1);
    TFMsgConfirmacao2 g(nullptr, U("x"), 1, 1, U("t"), QString(), false, true, U("OK"), false, QString(), false,
                        QString(), false, false, QString());
    EXPECT_EQ(g.GetBotaoClicado(), -1);
}

} // namespace
