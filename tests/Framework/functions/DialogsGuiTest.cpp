// The message boxes and the wait window on screen.
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/functions/MsgConfirmacao2.h"
#include "platform/ui/MessageForm.h"
#include "platform/ui/QtDialogService.h"
#include "platform/ui/WaitForm.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives real message boxes and the wait window through the message functions and checks what they
// show and what they return. A test arms QuandoAbrir with an action and then makes the call that
// opens the box and blocks. The timer fires inside that box's event loop, the action inspects the
// form and presses something, and the blocked call returns the answer to the assertion. Arming
// must therefore come before the call. The fixture keeps its own pointer to the installed service,
// which is how the wait window is reached.
QString U(const char* s) { return QString::fromUtf8(s); }

// Real dialogs, driven from a timer once the box is up.
class Dialogos : public ::testing::Test
{
protected:
    void SetUp() override { SetDialogService(qt_); }
    // The wait window is closed while qt_ is still the installed service, so one left behind by a
    // failed assertion does not reach the next test.
    void TearDown() override
    {
        FechaMensagem();
        SetDialogService(nullptr);
    }

    // Runs action on the first modal box that opens; a box left open is closed after a while.
    void QuandoAbrir(std::function<void(TMessageForm*)> action)
    {
        // Both objects live on the heap because this method returns before the box opens.
        // Whichever branch of the callback ends the wait must free them, exactly once.
        auto* timer = new QTimer(qApp);
        auto* elapsed = new QElapsedTimer;
        elapsed->start();
        QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action] {
            // The cast gives null when there is no modal widget or it is of another class, and the
            // next tick tries again.
            auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
            if (form && form->isVisible()) {
                // The timer stops before the action runs, since a click can process events and a
                // second tick would run the action twice. It is freed with deleteLater because its
                // own signal is being delivered.
                timer->stop();
                timer->deleteLater();
                delete elapsed;
                action(form);
                if (form->isVisible()) // the check failed before a button was pressed
                    form->reject();
            } else if (elapsed->elapsed() > 10000) {
                timer->stop();
                timer->deleteLater();
                delete elapsed;
                ADD_FAILURE() << "no box opened";
            }
        });
        timer->start(10);
    }

    static QStringList BotoesVisiveis(TMessageForm* f)
    {
        // isHidden reads the button's own flag, so a button counts as present even if its window
        // is not on screen.
        QStringList r;
        for (int i = 1; i <= 3; ++i)
            if (!f->Button(i)->isHidden())
                r << f->Button(i)->text();
        return r;
    }

    std::shared_ptr<TQtDialogService> qt_ = std::make_shared<TQtDialogService>();
};

TEST_F(Dialogos, MsgInfoShowsPlainTextAndOneOk)
{
    QuandoAbrir([](TMessageForm* f) {
        EXPECT_EQ(f->windowTitle(), U("Informação"));
        EXPECT_EQ(f->size(), QSize(860, 396));
        // The "\r" arrives as a line break, while "<" and "&" stay literal characters because the
        // text is not read as HTML.
        EXPECT_EQ(f->View()->toPlainText(), U("Atenção: a < b & c\nsegunda linha"));
        EXPECT_EQ(BotoesVisiveis(f), QStringList{U("OK")});
        EXPECT_TRUE(f->CheckBox()->isHidden());
        EXPECT_TRUE(f->TextField()->isHidden());
        f->Button(1)->click();
    });
    EXPECT_EQ(MsgInfo(U("Atenção: a < b & c\rsegunda linha")), QString());
}

TEST_F(Dialogos, MsgConfirmacaoAnsweredByButtonOrEscape)
{
    QuandoAbrir([](TMessageForm* f) {
        EXPECT_EQ(f->windowTitle(), U("Confirmação"));
        EXPECT_EQ(BotoesVisiveis(f), (QStringList{U("Sim"), U("Não")}));
        f->Button(1)->click();
    });
    EXPECT_TRUE(MsgConfirmacao(U("Excluir o registro?")));

    QuandoAbrir([](TMessageForm* f) { f->Button(2)->click(); });
    EXPECT_FALSE(MsgConfirmacao(U("Excluir o registro?")));

    // The key is sent straight to the form, so the result does not depend on which window has the
    // keyboard focus. Escape counts as "Não".
    QuandoAbrir([](TMessageForm* f) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(f, &esc);
    });
    EXPECT_FALSE(MsgConfirmacao(U("Excluir o registro?")));
}

// Enter answers the default button: "Sim" for MsgConfirmacao, "Não" for a question whose
// "Sim" drops work (the focus starts there too).
TEST_F(Dialogos, EnterAnswersTheDefaultButton)
{
    // Return goes to the dialog and not to a button, so it is QDialog that picks the default
    // button and clicks it.
    auto enter = [](TMessageForm* f) {
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f, &ret);
    };
    QuandoAbrir([&](TMessageForm* f) {
        EXPECT_TRUE(f->Button(1)->isDefault());
        enter(f);
    });
    EXPECT_TRUE(MsgConfirmacao(U("Excluir o registro?")));

    QuandoAbrir([&](TMessageForm* f) {
        EXPECT_EQ(BotoesVisiveis(f), (QStringList{U("Sim"), U("Não")}));
        EXPECT_TRUE(f->Button(2)->isDefault());
        EXPECT_FALSE(f->Button(1)->isDefault());
        EXPECT_EQ(f->focusWidget(), f->Button(2));
        enter(f);
    });
    EXPECT_FALSE(MsgConfirmacaoPadraoNao(U("Descartar as alterações?")));

    // The default only decides what Enter means: clicking "Sim" still returns true.
    QuandoAbrir([](TMessageForm* f) { f->Button(1)->click(); });
    EXPECT_TRUE(MsgConfirmacaoPadraoNao(U("Descartar as alterações?")));
}

TEST_F(Dialogos, MsgConfirmacao2NeedsTheBoxTicked)
{
    QuandoAbrir([](TMessageForm* f) {
        EXPECT_EQ(BotoesVisiveis(f), (QStringList{U("OK"), U("Cancelar")}));
        EXPECT_FALSE(f->CheckBox()->isHidden());
        EXPECT_EQ(f->CheckBox()->text(), U("Deseja realmente executar esta função?"));
        EXPECT_FALSE(f->Button(1)->isEnabled());
        EXPECT_TRUE(f->Button(2)->isEnabled()); // "Cancelar" stays available
        f->Button(1)->click();                  // disabled: nothing happens
        EXPECT_TRUE(f->isVisible());
        f->CheckBox()->click();
        EXPECT_TRUE(f->Button(1)->isEnabled());
        f->Button(1)->click();
    });
    EXPECT_TRUE(MsgConfirmacao2(U("Apagar tudo?")));

    // Leaving by "Cancelar" needs no tick and returns false.
    QuandoAbrir([](TMessageForm* f) { f->Button(2)->click(); });
    EXPECT_FALSE(MsgConfirmacao2(U("Apagar tudo?")));
}

TEST_F(Dialogos, ThreeButtonsWaitForTheBoxTogether)
{
    QuandoAbrir([](TMessageForm* f) {
        EXPECT_EQ(BotoesVisiveis(f), (QStringList{U("Um"), U("Dois"), U("Três")}));
        EXPECT_FALSE(f->Button(1)->isEnabled());
        EXPECT_FALSE(f->Button(2)->isEnabled());
        EXPECT_TRUE(f->Button(3)->isEnabled());
        EXPECT_EQ(f->TextField()->text(), U("inicial"));
        f->CheckBox()->click();
        EXPECT_TRUE(f->Button(2)->isEnabled());
        f->TextField()->setText(U("digitado"));
        f->Button(2)->click();
    });
    // The flag after each caption agrees with the states checked above: true for "Um" and "Dois",
    // which wait for the tick, false for "Três", which does not.
    TFMsgConfirmacao2 form(nullptr, U("<html><b>Escolha</b> já</html>"), 300, 500, U("Título"), QString(), true, true,
                           U("Um"), true, U("Dois"), true, U("Três"), false, true, U("inicial"));
    EXPECT_EQ(form.GetBotaoClicado(), 2);
    EXPECT_EQ(form.TextoConfirmacao(), U("digitado"));
}

TEST_F(Dialogos, HtmlTextIsFormatted)
{
    QuandoAbrir([](TMessageForm* f) {
        EXPECT_EQ(f->windowTitle(), U("Erro"));
        EXPECT_EQ(f->View()->toPlainText(), U("Falhou: ação"));
        // A font weight in the HTML shows that the b tag became formatting, and the plain text
        // shows that no tag was left as characters.
        EXPECT_TRUE(f->View()->toHtml().contains(U("font-weight")));
        f->Button(1)->click();
    });
    MsgInfo2(U("<b>Falhou:</b> ação"), U("Erro"), 396, 860, true);
}

TEST_F(Dialogos, WaitWindowGaugeAndHiding)
{
    // With 0 and 0 there is no progress to show and the gauge stays hidden; 50 and 100 below bring
    // it up half full.
    Mensagem(U("Importando"), 0, 0);
    TWaitForm* w = qt_->WaitForm();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Message()->text(), U("Importando"));
    EXPECT_TRUE(w->Gauge()->isHidden());
    Mensagem(U("Importando <b>"), 50, 100);
    EXPECT_FALSE(w->Gauge()->isHidden());
    EXPECT_EQ(w->Gauge()->maximum(), 100);
    EXPECT_EQ(w->Gauge()->value(), 50);
    EXPECT_EQ(w->Message()->text(), U("Importando <b>"));
    EXPECT_EQ(w->Message()->textFormat(), Qt::PlainText);

    // It starts false, so the test also fails if the box never opens. Capturing by reference works
    // because MsgInfo blocks until the action has run.
    bool escondida = false;
    QuandoAbrir([&](TMessageForm* f) {
        escondida = !w->isVisible();
        f->Button(1)->click();
    });
    MsgInfo(U("Metade"));
    EXPECT_TRUE(escondida);
    EXPECT_TRUE(w->isVisible());

    // After closing, the service reports no wait window, and closing again with none open is
    // accepted.
    FechaMensagem();
    EXPECT_EQ(qt_->WaitForm(), nullptr);
    FechaMensagem();
}

} // namespace
