// The example screen shown on its own Firebird embedded database, with every dialog
// recorded: the base of the example screen's end-to-end suites (each suite derives its
// own class, so each has its own database).
#pragma once
#include "examples/screen/TelaExemplo.h"

#include "Framework/data/TB.h"
#include "platform/dataset/DbTypes.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <vector>

namespace testsupport {

template <class Suite>
class TTelaExemploSuite : public TSuiteFirebird<Suite>
{
protected:
    using Base = TSuiteFirebird<Suite>;
    static void SetUpTestSuite() { Base::PreparaBanco(zeq::example::PreparaBancoExemplo); }
    void SetUp() override
    {
        Base::SetUp();
        XConexao = &this->con;
        tela.reset(TTTela::Criar<zeq::example::TTelaExemplo>(this->con));
        tela->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tela.get()));
    }
    void TearDown() override
    {
        tela.reset();
        XConexao = nullptr;
        Base::TearDown();
    }

    std::vector<TDialogEvent> Avisos() const
    {
        std::vector<TDialogEvent> r;
        for (const TDialogEvent& e : dialogos->Events())
            if (e.kind == TDialogEvent::SystemMessage || e.kind == TDialogEvent::Message)
                r.push_back(e);
        return r;
    }
    static QString Texto(const TDialogEvent& e) { return e.kind == TDialogEvent::Message ? e.request.text : e.text; }
    QString Nome() const { return tela->TBClientes->FieldByName(QStringLiteral("NOME"))->AsString(); }
    QString Situacao() const { return tela->LblSituacao->text(); }

    std::shared_ptr<TRecordingDialogService> dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService servico{dialogos};
    std::unique_ptr<zeq::example::TTelaExemplo> tela;
};

// A script stored for the screen named form, run when that screen opens.
struct TScriptTela
{
    const char* form;
    const char* script;
};

inline void GuardaScript(TSqlConnection& c, const char* form, const QString& script)
{
    c.Execute(QStringLiteral("INSERT INTO TSCRIPT_TELA (FORM, SCRIPT) VALUES (:f, :s)"),
              {TSqlParam{QStringLiteral("f"), Variant(QString::fromLatin1(form))},
               TSqlParam{QStringLiteral("s"), Variant(script)}});
}

inline void GuardaScripts(TSqlConnection& c, std::span<const TScriptTela> scripts)
{
    for (const TScriptTela& s : scripts)
        GuardaScript(c, s.form, QString::fromUtf8(s.script));
}

// Suites that open the example screen again under the names of their stored scripts.
template <class Suite>
class TTelaExemploScriptsSuite : public TTelaExemploSuite<Suite>
{
protected:
    using Base = TTelaExemploSuite<Suite>;
    void SetUp() override
    {
        Base::SetUp();
        this->dialogos->Clear();
    }
    void TearDown() override
    {
        outra.reset();
        Base::TearDown();
    }

    // The example screen under another name, so that it runs that name's stored script;
    // limiteMs < 0 keeps the default limit.
    zeq::example::TTelaExemplo& Abre(const char* form, int limiteMs = -1)
    {
        outra = std::make_unique<zeq::example::TTelaExemplo>(this->con);
        outra->SetName(QString::fromLatin1(form));
        if (limiteMs >= 0)
            outra->SetTempoLimiteScript(limiteMs);
        outra->Inicia();
        outra->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(outra.get()));
        return *outra;
    }

    // The texts of the error boxes shown so far.
    std::vector<QString> Erros() const
    {
        std::vector<QString> r;
        for (const TMessageRequest& m : this->dialogos->Messages())
            if (m.title == u"Erro")
                r.push_back(m.text);
        return r;
    }

    std::unique_ptr<zeq::example::TTelaExemplo> outra;
};

} // namespace testsupport
