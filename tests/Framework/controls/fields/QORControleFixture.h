// The fixture database for the field-control tests: a connection with its dictionary
// loaded, the shared globals pointed at it, a customer table open on one company.
#pragma once
#include "Framework/controls/fields/QORControle.h"
#include "tests/support/Telas.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

class CamposFirebird : public TSuiteFirebird<CamposFirebird>
{
protected:
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        if (HasFatalFailure())
            return;
        XConexao = &con;
        MudaCor = false;
        clientes.SetName("TBCliente");
        clientes.SetConnection(&con);
        clientes.SetTableName("TCLIENTE");
        clientes.SetFilter("COD_EMPRESA = 1");
        clientes.SetFiltered(true);
        clientes.SetIndexFieldNames("CODIGO");
        fonte.SetDataSet(&clientes);
    }
    void TearDown() override
    {
        clientes.Close();
        TSuiteFirebird::TearDown();
    }

    // The dictionary entry of a TCLIENTE field, to adjust before a control is built.
    static TSatrib& Entrada(const QString& campo)
    {
        for (TSTabela& t : XTabelasSistema)
            if (t.NomeTabela.compare("TCLIENTE", Qt::CaseInsensitive) == 0)
                for (TSatrib& a : t.Campos)
                    if (a.Campo.compare(campo, Qt::CaseInsensitive) == 0)
                        return a;
        throw Exception("no entry " + campo);
    }


    static void Tecla(QWidget* w, Qt::Key key, const QString& texto = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, texto);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, texto);
        QApplication::sendEvent(w, &release);
    }
    static void Digita(QWidget* w, const QString& texto)
    {
        for (const QChar c : texto)
            Tecla(w, c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_A, QString(c));
    }
    static void Sai(QWidget* w, Qt::FocusReason motivo = Qt::TabFocusReason)
    {
        QFocusEvent out(QEvent::FocusOut, motivo);
        QApplication::sendEvent(w, &out);
    }
    static void Entra(QWidget* w)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w, &in);
    }

    TTB clientes;
    TDataSource fonte;
    TDialogosGravados dialogos;
};

// With a screen and an owner for the controls a test builds.
class ControlesFirebird : public CamposFirebird
{
protected:
    // A control for one field, parented to the screen and loaded as the screen builder does.
    TQORControle* Controle(const QString& campo)
    {
        auto* c = new TQORControle(&tela, &dono);
        c->SetDataSource(&fonte);
        c->SetDataField(campo);
        c->Loaded();
        return c;
    }
    TComponent dono;
    QWidget tela;
};

} // namespace testsupport
