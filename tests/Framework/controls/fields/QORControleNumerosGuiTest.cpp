// Field controls take numbers as their display shows them, refuse letters as typed and
// report a bad number in Portuguese while the record stays in edit.
#include "Framework/controls/fields/QORControle.h"
#include "platform/ui/binding/DBChoice.h"
#include "platform/ui/binding/DBEdit.h"
#include "tests/Framework/controls/fields/QORControleFixture.h"
#include "tests/support/QtPrinters.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QtNumeric>

using namespace testsupport;

namespace {

class NumerosControle : public ControlesFirebird
{
protected:
    // Types over the editor's text as a user does, key by key.
    static void Digita(QWidget* editor, const QString& texto)
    {
        if (auto* l = qobject_cast<QLineEdit*>(editor))
            l->selectAll();
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(editor))
            s->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, texto);
    }
    static QString Texto(QWidget* editor)
    {
        if (auto* s = qobject_cast<QAbstractSpinBox*>(editor))
            return s->text();
        return static_cast<QLineEdit*>(editor)->text();
    }
};

struct CasoNumero
{
    const char* campo;
    const char* tipoCampo;     // the dictionary type; empty: as the fixture has it
    const char* tipoControle;
    const char* digitado;
    double gravado;            // NaN: refused
};

} // namespace

TEST_F(NumerosControle, TakeWhatTheDisplayShowsAndRefuseTheRest)
{
    const CasoNumero casos[] = {
        {"LIMITE", "", "", "2.500,50", 2500.5},
        {"LIMITE", "", "", "-3,5", -3.5},
        {"LIMITE", "", "", "1500", 1500},
        {"LIMITE", "ftCurrency", "", "R$ 1.234,00", 1234},
        {"LIMITE", "", "", "1.5", qQNaN()},      // a thousand separator out of its place
        {"LIMITE", "", "", "12.34,5", qQNaN()},
        {"CODIGO", "", "", "1.000", 1000},
        {"CODIGO", "", "", "-7", -7},
        {"CODIGO", "", "", "1.00", qQNaN()},
        {"CODIGO", "", "SpinEdit", "2.000", 2000},
        {"CODIGO", "", "SpinEdit", "1.5", qQNaN()},
        // A group no thousands group can be: not 250, 1 or -250.
        {"LIMITE", "", "", "0.250", qQNaN()},
        {"LIMITE", "", "", "0.001", qQNaN()},
        {"LIMITE", "", "", "-0.250", qQNaN()},
        {"LIMITE", "", "", "0,250", 0.25},
        {"CODIGO", "", "", "01.000", qQNaN()},
        // A decimal comma in a whole number is refused, never dropped into 15.
        {"CODIGO", "", "", "1,5", qQNaN()},
        {"CODIGO", "", "SpinEdit", "1,5", qQNaN()},
        {"COD_CIDADE", "", "Pesquisa", "1,5", qQNaN()}, // the code with its search
        {"COD_CIDADE", "", "Pesquisa", "2", 2},
    };
    con.Open();
    tela.show();
    for (const CasoNumero& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " " + c.tipoControle + " \"" + c.digitado + "\"");
        TSatrib& a = Entrada(c.campo);
        const TSatrib antes = a;
        if (*c.tipoCampo) {
            a.Tipo = c.tipoCampo;
            a.Mascara.clear();
        }
        a.TipoControle = c.tipoControle;
        clientes.ResetTabela(); // the fields again from the entry as it is now
        clientes.Open();
        const double anterior = clientes.FieldByName(c.campo)->AsFloat();
        dialogos->Clear();
        TQORControle* q = Controle(c.campo);
        QWidget* editor = q->prop_Controle();
        ASSERT_NE(editor, nullptr);
        Entra(editor);
        Digita(editor, QString::fromUtf8(c.digitado));
        EXPECT_EQ(Texto(editor), QString::fromUtf8(c.digitado)) << "every character of a number goes in";
        Sai(editor);
        EXPECT_EQ(clientes.State(), dsEdit);
        if (qIsNaN(c.gravado)) {
            ASSERT_EQ(dialogos->Events().size(), 1u);
            const QString texto = dialogos->Events()[0].text;
            EXPECT_TRUE(texto.contains(QString::fromUtf8(c.digitado)) && texto.contains(QString::fromUtf8("não é um número")))
                << texto.toStdString();
            EXPECT_EQ(clientes.FieldByName(c.campo)->AsFloat(), anterior);
            EXPECT_EQ(Texto(editor), QString::fromUtf8(c.digitado)) << "the text stays to be corrected";
        } else {
            EXPECT_TRUE(dialogos->Events().empty()) << dialogos->Events()[0].text.toStdString();
            EXPECT_DOUBLE_EQ(clientes.FieldByName(c.campo)->AsFloat(), c.gravado);
        }
        delete q;
        clientes.Cancel();
        clientes.Close();
        a = antes;
    }
}

TEST_F(NumerosControle, LettersAreRefusedAsTypedAndAWholeNumbersCommaStaysToBeRefused)
{
    const struct
    {
        const char* campo;
        const char* tipoControle;
        const char* digitado;
        const char* fica;
    } casos[] = {
        {"LIMITE", "", "12abc,5x", "12,5"},
        {"LIMITE", "", "1,2,3", "1,23"},
        {"LIMITE", "", "R$ 10", " 10"}, // no currency symbol on this display
        {"CODIGO", "", "4x2,5", "42,5"}, // the comma stays, to be refused when left
        {"CODIGO", "SpinEdit", "4x2,5", "42,5"},
        {"COD_CIDADE", "Pesquisa", "1a2b", "12"},
    };
    con.Open();
    tela.show();
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " " + c.tipoControle + " \"" + c.digitado + "\"");
        TSatrib& a = Entrada(c.campo);
        const TSatrib antes = a;
        a.TipoControle = c.tipoControle;
        clientes.Open();
        TQORControle* q = Controle(c.campo);
        QWidget* editor = q->prop_Controle();
        ASSERT_NE(editor, nullptr);
        Entra(editor);
        Digita(editor, QString::fromUtf8(c.digitado));
        EXPECT_EQ(Texto(editor), QString::fromUtf8(c.fica));
        delete q;
        clientes.Cancel();
        clientes.Close();
        a = antes;
    }
}
