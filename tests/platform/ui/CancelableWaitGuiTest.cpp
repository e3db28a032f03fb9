// The cancelable wait window: nothing shows, and no event runs, before the delay; then a
// modal window that lets events run at each tick; "Cancelar" or the close box cancel once,
// Escape does nothing, and the window goes with the wait; the gauge shows only a known total.
#include "platform/ui/CancelableWait.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

TEST(CancelableWait, ShowsModalOnlyPastTheDelayAndLetsEventsRunFromThen)
{
    TCancelableWait wait(QStringLiteral("Copiando os arquivos"), 1000);
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(wait.Tick(999));
    EXPECT_EQ(wait.Window(), nullptr);
    EXPECT_FALSE(ran); // before the window takes the input, the work is not re-entered

    EXPECT_FALSE(wait.Tick(1000));
    QWidget* w = wait.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), w);
    EXPECT_EQ(w->windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("msg"))->text(), "Copiando os arquivos");
    EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("BtnCancelar"))->text(), "Cancelar");
    wait.SetText(QStringLiteral("Copiando 2 de 3"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("msg"))->text(), "Copiando 2 de 3");
}

TEST(CancelableWait, CancelarAndTheCloseBoxCancelOnceEscapeDoesNothing)
{
    struct Case
    {
        const char* name;
        void (*act)(QWidget& window);
    };
    const Case cases[] = {
        {"Cancelar", [](QWidget& w) { w.findChild<QPushButton*>(QStringLiteral("BtnCancelar"))->click(); }},
        {"close box", [](QWidget& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> window;
        {
            TCancelableWait wait(QStringLiteral("Aguarde"), 0);
            int handled = 0;
            wait.SetOnCancel([&] { ++handled; });
            wait.Tick(0);
            window = wait.Window();
            ASSERT_TRUE(window);
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window.data(), &escape);
            EXPECT_FALSE(wait.Tick(0));
            EXPECT_TRUE(window->isVisible());

            c.act(*window);
            c.act(*window);
            EXPECT_TRUE(wait.Cancelled());
            EXPECT_TRUE(wait.Tick(0));
            EXPECT_EQ(handled, 1);
            // the window stays until the work has stopped, and says so
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("msg"))->text(), "Cancelando...");
            EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("BtnCancelar"))->isEnabled());
        }
        EXPECT_FALSE(window); // gone with the wait
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(CancelableWait, TheGaugeShowsOnlyAKnownTotal)
{
    TCancelableWait wait(QStringLiteral("Enviando"), 0);
    wait.SetProgress(10, 100); // set before the window shows
    wait.Tick(0);
    ASSERT_NE(wait.Window(), nullptr);
    auto* gauge = wait.Window()->findChild<QProgressBar*>(QStringLiteral("Gauge1"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_TRUE(gauge->isVisible());
    EXPECT_EQ(gauge->value(), 10);
    EXPECT_EQ(gauge->maximum(), 100);

    const qint64 GB = 1024LL * 1024 * 1024;
    struct Case
    {
        qint64 done, total;
        bool visible;
        double fraction; // of the gauge, when visible
    };
    const Case cases[] = {
        {0, 0, false, 0},           // nothing known yet
        {500, 0, false, 0},         // bytes move before the size is known
        {3 * GB, 6 * GB, true, 0.5}, // past what an int holds
        {7 * GB, 6 * GB, true, 1.0}, // more than announced stays full
        {-1, 100, true, 0.0},
        {0, -1, false, 0},
        {40, 40, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
        wait.SetProgress(c.done, c.total);
        EXPECT_EQ(gauge->isVisible(), c.visible);
        if (c.visible) {
            EXPECT_GT(gauge->maximum(), 0);
            EXPECT_NEAR(double(gauge->value()) / gauge->maximum(), c.fraction, 1e-6);
        }
    }
}

} // namespace
