// The classic edit and spin edit take numbers as they are shown, refuse letters as typed
// and report a bad number in Portuguese while the record stays in edit.
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBSpinEdit.h"
#include "platform/dataset/DataSource.h"
#include "tests/Framework/controls/classic/TBControlesFixture.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QtNumeric>
#include <gtest/gtest.h>

using namespace classictest;

namespace {

// Delivers the focus event straight to the widget, so the editors need neither a shown nor an
// active window. sendEvent is synchronous: what the editor does on entering or leaving is finished
// when this returns.
void Foco(QWidget* w, QEvent::Type tipo)
{
    QFocusEvent e(tipo, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

// The classic editor for a field: the edit, or the spin edit.
struct Editor
{
    // Owns the editor. The tests reset it before cancelling the record, so no bound editor still
    // holds typed text when the record goes back to its stored values.
    std::unique_ptr<QWidget> widget;
    QString Texto() const
    {
        // A failed cast means the edit. The unchecked cast below holds because Cria builds just
        // these two kinds.
        if (auto* s = qobject_cast<QAbstractSpinBox*>(widget.get()))
            return s->text();
        return static_cast<QLineEdit*>(widget.get())->text();
    }
    void Digita(const QString& texto) const
    {
        if (auto* s = qobject_cast<QAbstractSpinBox*>(widget.get()))
            s->selectAll();
        else
            static_cast<QLineEdit*>(widget.get())->selectAll();
        // The selected text is deleted first, so the typed text replaces it. Single key clicks
        // then pass through the editor's filter for each key, as a user's typing would.
        QTest::keyClick(widget.get(), Qt::Key_Delete);
        QTest::keyClicks(widget.get(), texto);
    }
};

Editor Cria(bool spin, TDataSource& fonte, const char* campo)
{
    Editor e;
    if (spin) {
        auto* s = new TTBSpinEdit;
        s->SetDataSource(&fonte);
        s->SetDataField(QString::fromLatin1(campo));
        e.widget.reset(s);
    } else {
        auto* t = new TTBEdit;
        t->SetDataSource(&fonte);
        t->SetDataField(QString::fromLatin1(campo));
        t->Ajusta(QString());
        e.widget.reset(t);
    }
    return e;
}

} // namespace

TEST_F(ControlesClassicos, NumbersAsShownAreTakenOthersReportedWithTheRecordInEdit)
{
    // A dot is taken as a thousands separator and a comma as the decimal one: "2.500,50" gives
    // 2500.5, while "2.50,0" has a group of two digits and is refused.
    const struct
    {
        bool spin;
        const char* campo;
        const char* digitado;
        double gravado; // NaN: refused
    } casos[] = {
        {false, "LIMITE", "2.500,50", 2500.5},
        {false, "LIMITE", "-3,5", -3.5},
        {false, "LIMITE", "2.50,0", qQNaN()},
        {false, "COD_CIDADE", "1.000", 1000},
        {false, "COD_CIDADE", "10.00", qQNaN()},
        {true, "COD_CIDADE", "1.000", 1000},
        {true, "COD_CIDADE", "-8", -8},
        {true, "COD_CIDADE", "1.5", qQNaN()},
        {false, "LIMITE", "0.250", qQNaN()}, // no thousands group: not 250
        {false, "COD_CIDADE", "7,5", qQNaN()}, // a whole number's comma: not 75
        {true, "COD_CIDADE", "7,5", qQNaN()},
    };
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.spin ? "spin " : "edit ") + c.campo + " \"" + c.digitado + "\"");
        // The value before typing, to show that a refused number leaves the field alone. The
        // Cancel that ends each pass brings the stored record back for the next case.
        const double antes = t->FieldByName(c.campo)->AsFloat();
        dialogos->Clear();
        Editor e = Cria(c.spin, fonte, c.campo);
        Foco(e.widget.get(), QEvent::FocusIn);
        e.Digita(QString::fromUtf8(c.digitado));
        Foco(e.widget.get(), QEvent::FocusOut);
        // Holds for both outcomes: an accepted number is not posted, and a refused one does not
        // throw the edit away.
        EXPECT_EQ(t->State(), dsEdit);
        if (qIsNaN(c.gravado)) {
            ASSERT_EQ(dialogos->Events().size(), 1u);
            const QString texto = dialogos->Events()[0].text;
            EXPECT_TRUE(texto.contains(QString::fromUtf8(c.digitado)) && texto.contains(QString::fromUtf8("não é um número")))
                << texto.toStdString();
            EXPECT_EQ(t->FieldByName(c.campo)->AsFloat(), antes);
            EXPECT_EQ(e.Texto(), QString::fromUtf8(c.digitado)) << "the text stays to be corrected";
        } else {
            EXPECT_TRUE(dialogos->Events().empty());
            EXPECT_DOUBLE_EQ(t->FieldByName(c.campo)->AsFloat(), c.gravado);
        }
        e.widget.reset();
        t->Cancel();
    }
}

TEST_F(ControlesClassicos, LettersAreRefusedAsTypedAndAWholeNumbersCommaStaysToBeRefused)
{
    // In "1a2b,5" the letters drop out and "12,5" remains. In "7,5x" the comma stays even for a
    // whole number, since dropping it would silently make 75.
    const struct
    {
        bool spin;
        const char* campo;
        const char* digitado;
        const char* fica;
    } casos[] = {
        {false, "LIMITE", "1a2b,5", "12,5"},
        {false, "COD_CIDADE", "7,5x", "7,5"},
        {true, "COD_CIDADE", "7,5x", "7,5"},
    };
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.spin ? "spin " : "edit ") + c.campo + " \"" + c.digitado + "\"");
        Editor e = Cria(c.spin, fonte, c.campo);
        Foco(e.widget.get(), QEvent::FocusIn);
        e.Digita(QString::fromUtf8(c.digitado));
        // Read before any FocusOut, so this shows the filter on typing alone, without the check
        // made on leaving.
        EXPECT_EQ(e.Texto(), QString::fromUtf8(c.fica));
        e.widget.reset();
        t->Cancel();
    }
}
