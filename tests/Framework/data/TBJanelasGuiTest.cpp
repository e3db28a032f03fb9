// The table's question whether a window of this program is open.
#include "Framework/data/TB.h"
#include "tests/support/QtPrinters.h"

#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(TBJanelas, VerificaSeIDEAbertoMatchesTopLevelWindowsByClassAndCaption)
{
    QMainWindow principal;
    principal.setWindowTitle("Editor de telas");
    QDialog dialogo;
    dialogo.setWindowTitle("Outro");
    QWidget pai;
    // Declared after its parent, the button is destroyed first; otherwise the parent would try to
    // delete an object on the stack.
    QPushButton filho("Editor de telas", &pai); // a child is no window, whatever its text
    pai.setWindowTitle("Pai");

    TTB t;
    struct Caso { const char* classe; const char* janela; bool esperado; };
    // An empty class or caption matches anything, and both conditions must hold for the same
    // window: a QDialog exists and so does "Editor de telas", yet not together. Captions are
    // compared with case.
    const Caso casos[] = {
        {"QMainWindow", "Editor de telas", true},
        {"QMainWindow", "", true},
        {"", "Editor de telas", true},
        {"", "", true},
        {"QDialog", "Editor de telas", false},
        {"QMainWindow", "editor de telas", false},
        {"QPushButton", "", false},
        {"QDialog", "Outro", true},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(t.VerificaSeIDEAberto(c.classe, c.janela), c.esperado) << c.classe << " / " << c.janela;
}

} // namespace
