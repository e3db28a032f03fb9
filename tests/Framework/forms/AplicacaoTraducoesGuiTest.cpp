// The application's set-up gives Qt's own dialogs the user's language and every message box
// the application's title.
#include "Framework/forms/Aplicacao.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/QtDialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Installs the application's translations and title, then reads the texts that Qt's widgets and
// the dialog service really show. Non-modal checks build a dialog and inspect its children without
// opening it. Modal boxes block their caller, so LeModal reads and rejects them from a timer that
// fires while they are open. Translators and display name belong to the whole process, which is
// why the set-up notes what was there and the tear-down restores it.
class AplicacaoTraducoes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before InstalaTraducoes, so that TearDown can tell the translators it added from
        // those already present.
        antes_ = qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
        nomeAntes_ = QApplication::applicationDisplayName();
        InstalaTraducoes(*qApp, QString::fromUtf8("Cadastro de Clientes"));
    }
    void TearDown() override
    {
        // Only what the set-up added goes: the process-wide translators of other units stay.
        for (QTranslator* t : qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly))
            if (!antes_.contains(t)) {
                // Deleting inside the loop is possible because findChildren returned a separate
                // list, not the live children.
                QCoreApplication::removeTranslator(t);
                delete t;
            }
        // The display name is process-wide and would otherwise carry over into later tests.
        QApplication::setApplicationDisplayName(nomeAntes_);
    }

    // Opens a modal window with abre and reads it (then rejects it) once it shows.
    static void LeModal(const std::function<void()>& abre, const std::function<void(QWidget*)>& le)
    {
        QTimer espera;
        espera.setInterval(5);
        bool lido = false;
        QObject::connect(&espera, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            // The timer may tick before the window shows or again while it closes; both ticks are
            // ignored, so le runs once at most.
            if (!w || lido)
                return;
            lido = true;
            le(w);
            // Rejecting ends the dialog's own event loop. Without it abre would not return and the
            // test would hang.
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
        // Has to start before abre, which returns only after the modal window has closed; the
        // ticks arrive through that window's event loop.
        espera.start();
        abre();
        espera.stop();
        EXPECT_TRUE(lido);
    }

    // The texts of the buttons in dialogo's button box.
    static void TextosDosBotoes(const QWidget& dialogo, QStringList& textos)
    {
        const QDialogButtonBox* botoes = dialogo.findChild<QDialogButtonBox*>();
        // ASSERT macros return from a void function, so the texts come back by reference. The
        // assertion leaves only this helper, hence the ASSERT_NO_FATAL_FAILURE around the calls.
        ASSERT_NE(botoes, nullptr);
        for (const QAbstractButton* b : botoes->buttons())
            textos << b->text();
    }

    QList<QTranslator*> antes_;
    QString nomeAntes_;
};

TEST_F(AplicacaoTraducoes, StandardButtonsSpeakPortuguese)
{
    struct Caso
    {
        QDialogButtonBox::StandardButton botao;
        const char* texto;
    };
    // The ampersand marks the shortcut letter and is part of the compared text, so "&Sim" and
    // "Sim" would not match.
    const Caso casos[] = {
        {QDialogButtonBox::Ok, "OK"},           {QDialogButtonBox::Cancel, "Cancelar"}, {QDialogButtonBox::Yes, "&Sim"},
        {QDialogButtonBox::No, "&Não"},         {QDialogButtonBox::Save, "Salvar"},     {QDialogButtonBox::Close, "Fechar"},
        {QDialogButtonBox::Open, "Abrir"},      {QDialogButtonBox::Apply, "Aplicar"},
    };
    QDialogButtonBox caixa;
    for (const Caso& c : casos) {
        QPushButton* b = caixa.addButton(c.botao);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.texto)) << c.texto;
    }
}

TEST_F(AplicacaoTraducoes, TheFileDialogSpeaksPortuguese)
{
    QFileDialog dialogo(nullptr, QString(), QDir::tempPath());
    // A native dialog has no Qt labels or button box to find, so Qt's own version is requested
    // before the children are read.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    const auto rotulo = [&](const char* nome) {
        const QLabel* l = dialogo.findChild<QLabel*>(QString::fromLatin1(nome));
        // A missing label yields text naming it, such as "(sem lookInLabel)", so the comparison
        // fails readably instead of dereferencing null.
        return l ? l->text() : QStringLiteral("(sem %1)").arg(QLatin1String(nome));
    };
    EXPECT_EQ(rotulo("lookInLabel"), QStringLiteral("Procurar em:"));
    EXPECT_EQ(rotulo("fileNameLabel"), QStringLiteral("&Nome do arquivo:"));
    EXPECT_EQ(rotulo("fileTypeLabel"), QStringLiteral("Arquivos do tipo:"));
    QStringList textos;
    ASSERT_NO_FATAL_FAILURE(TextosDosBotoes(dialogo, textos));
    EXPECT_TRUE(textos.contains(QStringLiteral("Cancelar"))) << textos.join(u'|').toStdString();
    EXPECT_TRUE(textos.contains(QStringLiteral("&Salvar")) || textos.contains(QStringLiteral("Salvar")))
        << textos.join(u'|').toStdString();
    // "Cancelar" itself contains "Cancel", so the second condition is needed: "Cancel" alone
    // fails, "Cancelar" passes.
    for (const QString& t : textos)
        EXPECT_FALSE(t.contains(QStringLiteral("Cancel")) && !t.contains(QStringLiteral("Cancelar"))) << t.toStdString();
}

TEST_F(AplicacaoTraducoes, TheColourDialogSpeaksPortuguese)
{
    QColorDialog dialogo;
    dialogo.setOption(QColorDialog::DontUseNativeDialog);
    QStringList textos;
    ASSERT_NO_FATAL_FAILURE(TextosDosBotoes(dialogo, textos));
    EXPECT_TRUE(textos.contains(QStringLiteral("Cancelar"))) << textos.join(u'|').toStdString();
}

// Boxes that name no title of their own carry the application's, never the program file's.
TEST_F(AplicacaoTraducoes, MessageBoxesCarryTheApplicationsTitle)
{
    const QString titulo = QString::fromUtf8("Cadastro de Clientes");
    EXPECT_EQ(QApplication::applicationDisplayName(), titulo);
    EXPECT_EQ(ApplicationTitle(), titulo);
    // Guards against the title falling back to the name Qt takes from the executable.
    EXPECT_NE(ApplicationTitle(), QCoreApplication::applicationName());

    TQtDialogService servico;
    LeModal([&] { servico.ShowSystemMessage(QString(), QStringLiteral("Aviso do sistema")); },
            [&](QWidget* w) {
                // A failed assertion leaves only this lambda; LeModal still rejects the window
                // afterwards. It also has to come before the static_casts, which check nothing at
                // run time.
                ASSERT_NE(qobject_cast<QMessageBox*>(w), nullptr);
                EXPECT_EQ(w->windowTitle(), titulo);
                EXPECT_EQ(static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
                EXPECT_EQ(static_cast<QMessageBox*>(w)->icon(), QMessageBox::Information);
            });
    // What the program's own code shows with the application's title.
    LeModal([&] { servico.ShowSystemMessage(ApplicationTitle(), QStringLiteral("Outro aviso")); },
            [&](QWidget* w) { EXPECT_EQ(w->windowTitle(), titulo); });
    // The earlier call passed no icon and showed Information; Exclamation has to arrive as Qt's
    // Warning.
    LeModal([&] { servico.ShowSystemMessage(QString(), QStringLiteral("Cuidado"), TMessageIcon::Exclamation); },
            [&](QWidget* w) {
                ASSERT_NE(qobject_cast<QMessageBox*>(w), nullptr);
                EXPECT_EQ(static_cast<QMessageBox*>(w)->icon(), QMessageBox::Warning);
            });

    TMessageRequest pedido;
    pedido.text = pedido.document = QStringLiteral("Mensagem sem título");
    pedido.documentIsHtml = false;
    pedido.buttons[0] = TMessageButton{true, QStringLiteral("Ok")};
    LeModal([&] { servico.ShowMessage(pedido); }, [&](QWidget* w) { EXPECT_EQ(w->windowTitle(), titulo); });
    // The same request is reused with only the title changed, showing that a title of its own wins
    // over the application's.
    pedido.title = QString::fromUtf8("Informação");
    LeModal([&] { servico.ShowMessage(pedido); },
            [&](QWidget* w) { EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Informação")); });
}

} // namespace
