// TTTela: the base form of the framework's screens, with its own script engine.
#pragma once
#include "platform/rtl/Component.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAdm;
class TDataSet;
class TTB;
class TVigiaScript;
class QTimer;

namespace zeq::script {
class TScriptEngine;
struct TRunResult;
}

// The table holding each screen's script (FORM: the screen's component name, SCRIPT: the
// Pascal text). Only administrators may write it: a screen script runs with the rights of
// whoever opens the screen.
inline constexpr const char* TabelaScriptTela = "TSCRIPT_TELA";

class TTTela : public QDialog, public TComponent
{
    Q_OBJECT
    Q_CLASSINFO("ScriptName", "TTTela")
public:
    explicit TTTela(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TTTela() override;

    // Builds a screen and runs its creation steps, after the descendant's constructor
    // (which may set x1024).
    template <class T, class... A>
    static T* Criar(A&&... args)
    {
        T* t = new T(std::forward<A>(args)...);
        t->Inicia();
        return t;
    }
    // The creation steps (FormCreate), then the screen's stored script. Once.
    void Inicia();

    void SetName(const QString& name) override;

    // Fields.
    std::unique_ptr<QStringList> xAutoCompletion;
    QStringList FAutoCompletion;
    bool XTelaAuxilar = false;
    int XChamarRecados = 0;
    int xPosicaoArray = 0;
    bool xHabilitaAtalhoMenu = false;
    QString xCodModulo;
    bool x1024 = false;
    QString Dev;
    std::vector<QPointer<zeq::script::TScriptEngine>> xscript;

    // Components every screen has.
    zeq::script::TScriptEngine& Scripter() const { return *scripter_; }
    TAdm* Adm() const { return adm_; }

    // The size of the monitor the screen is on (tests put another in its place).
    std::function<QSize()> TamanhoMonitor;
    // Its logical dots per inch, by which the screen is scaled when it is created (ditto).
    std::function<qreal()> DpiMonitor;

    // Makes the class known by name to the run-time class registry (once; every screen's
    // construction calls it).
    static void RegistraClasse();

    // The host's company data module: the owner of the shared company table, when it has one.
    static QObject* ModuloEmpresa();
    static TTB* TabelaEmpresa();

    virtual void FormCreate(QObject* Sender);
    virtual void FormShow(QObject* Sender);
    virtual void FormActivate(QObject* Sender);
    virtual void FormClose(QObject* Sender, int& Action);
    virtual void FormDestroy(QObject* Sender);
    virtual void FormKeyDown(QObject* Sender, int& Key, int Shift);
    virtual void VerificaBotoes();
    void TimerTimer(QObject* Sender);
    void MaximaTela();
    virtual void ExecutaScritp(TTB* TBEmpresa, int TipoExecucao, const QString& NomeRegraValidar = QString());

    void RegistraLibaryScript(zeq::script::TScriptEngine& xscripter);
    virtual void RegistraComponenteScript(zeq::script::TScriptEngine& xscripter);

    int ShowModal();
    int ShowModalNormalizeTopMosts(bool pTelaAuxiliar);
    void BeginUpdateTodosComponentes();
    void EndUpdateTodosComponentes();
    void SetFocusZEQ(QWidget* component);
    bool FindTabByCaption(const QString& pCaption);

    // The libraries a screen's engine loads, in order, by class name and by the name the
    // engine knows them by.
    struct TBibliotecaTela
    {
        const char* classe;
        const char* nome;
    };
    static const std::vector<TBibliotecaTela>& BibliotecasTela();
    // Those of the list not known to the engine when the screen set its engine up.
    const QStringList& BibliotecasAusentes() const { return ausentes_; }

    // Runs the screen's stored script; false (the error shown) when it did not run through.
    bool ExecutaScriptArmazenado();
    // Calls a routine of the screen's script; an error is shown, never thrown.
    bool ExecutaRotina(const QString& routine);
    // "Erro no script da tela T, em Rotina (linha:coluna): mensagem".
    QString TextoErroScript(const zeq::script::TRunResult& r) const;

    // The tables holding work not saved (an unposted record, changes not applied): those
    // the screen owns and those its controls show. Closing the screen asks about them.
    std::vector<TDataSet*> TabelasPendentes() const;
    // Drops that work without asking and closes the screen: the program is ending.
    void FechaDescartando();
    // Every road that would dismiss the dialog goes through close(), which asks first.
    void reject() override;
    // How long each script the screen runs may work (its waits for the user left out)
    // before it is stopped as an error; 0 (the default): no limit, the user stops it from
    // the wait window. Set it before Inicia to bound the stored script too.
    int TempoLimiteScript() const { return tempoLimiteScript_; }
    void SetTempoLimiteScript(int milliseconds);
    // Stops, without a message, the scripts running on every screen. Main thread; each
    // stops at its next statement.
    static void CancelaScripts();
    // The program is ending: as CancelaScripts, and the screens' engines run nothing more
    // (no handler, no later run).
    static void EncerraScripts();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CamposPersonalizados();
    QString ScriptArmazenado() const;

    void VigiaScript(zeq::script::TScriptEngine& engine);

    std::vector<std::unique_ptr<TVigiaScript>> vigias_; // one per engine the screen set up
    int tempoLimiteScript_ = 0;
    QPointer<zeq::script::TScriptEngine> scripter_;
    TAdm* adm_ = nullptr;
    QStringList ausentes_;
    QSet<QString> camposFeitos_; // rows of user-defined fields already placed
    bool iniciada_ = false;
    bool fechando_ = false;   // the close was granted: the dialog may reject itself
    bool semPergunta_ = false; // the program is ending: unsaved work is dropped unasked
};
