// The base form: creation and show steps, user-defined fields, focus and tab helpers, and
// each screen's own script engine with its stored script.
#include "Framework/forms/Tela.h"
#include "Framework/forms/VigiaScript.h"

#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/skins/FuncoesInterface.h"
#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/data/Adm.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "Framework/scripting/ControlLink.h"
#include "Framework/scripting/ScriptLibraries.h"
#include "Framework/scripting/ZeqRttiScript.h"

#include "platform/dataset/DataSource.h"
#include "platform/script/Engine.h"
#include "platform/script/Handle.h"
#include "platform/script/Members.h"

#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QMdiSubWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QWindow>

using zeq::script::TScriptEngine;

namespace {

const QString kErroTitulo = QStringLiteral("Erro");

// "Routine (line:col)" of the innermost frame, or the main block's place.
// What scripts list as the screen's components: its own (owner model), then the named
// controls placed on it without an owner, outside any other component (a control's inner
// parts are its own).
struct TComponenteTela
{
    // Exactly one of the two pointers is set; Nome and Valor dereference on that assumption.
    TComponent* componente = nullptr; // an owned one (a table, a data source, a field control)
    QObject* objeto = nullptr;        // a control placed without an owner
    QString Nome() const { return componente ? componente->Name() : objeto->objectName(); }
    zeq::script::TScriptValue Valor() const
    {
        // A component that is also a QObject goes to the script as an object, like a placed
        // control; only one that is not a QObject needs a handle.
        if (objeto)
            return zeq::script::TScriptValue::object(objeto);
        if (auto* o = dynamic_cast<QObject*>(componente))
            return zeq::script::TScriptValue::object(o);
        return zeq::script::makeHandle(componente);
    }
};

// Builds the list afresh on each call, owned components first, so an index holds only until the
// screen's components change.
std::vector<TComponenteTela> ComponentesDaTela(TTTela& tela)
{
    std::vector<TComponenteTela> lista;
    // Names are kept in lower case and start with the screen's own, so a placed control that
    // repeats the screen's name or an owned component's is left out.
    QSet<QString> nomes{tela.Name().toLower()};
    for (int i = 0; i < tela.ComponentCount(); ++i) {
        TComponent* c = tela.Components(i);
        if (c->Name().isEmpty())
            continue;
        lista.push_back({c, nullptr});
        nomes.insert(c->Name().toLower());
    }
    // A std::function because the walk calls itself for every level of nesting.
    std::function<void(QWidget&)> percorre = [&](QWidget& pai) {
        for (QObject* o : pai.children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Skipping here also skips everything below: child windows and widgets that are
            // components themselves are not entered.
            if (!w || w->isWindow() || dynamic_cast<TComponent*>(w))
                continue;
            const QString nome = w->objectName();
            // A control without a usable name is not listed, but the walk still goes into it, so a
            // named control on an unnamed panel is found.
            if (!nome.isEmpty() && !nome.startsWith(u"qt_") && !nomes.contains(nome.toLower())) {
                lista.push_back({nullptr, w});
                nomes.insert(nome.toLower());
            }
            percorre(*w);
        }
    };
    percorre(tela);
    return lista;
}

// The screen's class as its scripts name it (user-defined fields name their owner so).
QString NomeClasseScript(QObject* tela, TScriptEngine* motor)
{
    // The engine's own name for the class is preferred. Without an engine the C++ name is cut
    // after its last "::", so "a::TX" gives "TX" and a name without a scope stays whole.
    if (motor)
        return zeq::script::ScriptClassName(*motor, tela);
    const QString nome = QString::fromLatin1(tela->metaObject()->className());
    const qsizetype escopo = nome.lastIndexOf(QLatin1String("::"));
    return escopo < 0 ? nome : nome.mid(escopo + 2);
}

// Screens are laid out at 96 dots per inch; on a monitor of another density the screen
// and the controls no layout places grow or shrink alike (a layout places the others). Only plain containers are gone
// into: a composite control places its own parts.
bool ContainerSimples(const QWidget& w)
{
    // Compares the exact class, not the inheritance: a class derived from QFrame with its own
    // meta-object is not plain, though a qobject_cast would accept it.
    const QMetaObject* m = w.metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject || m == &QGroupBox::staticMetaObject;
}

// Searches nested layouts too, since a widget may sit several layouts below its parent's top one.
bool NoLayout(const QLayout& l, const QWidget* w)
{
    for (int i = 0; i < l.count(); ++i) {
        QLayoutItem* item = l.itemAt(i);
        if (item->widget() == w || (item->layout() && NoLayout(*item->layout(), w)))
            return true;
    }
    return false;
}

void EscalaFilhos(QWidget& pai, qreal fator)
{
    for (QObject* o : pai.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        // Geometry is relative to the parent, so every level is multiplied by the same factor
        // once. At 1.25 a control at (100, 40) moves to (125, 50). One placed by a layout keeps
        // its geometry here, but its children may still be scaled below.
        if (!pai.layout() || !NoLayout(*pai.layout(), w)) {
            const QRect g = w->geometry();
            w->setGeometry(qRound(g.x() * fator), qRound(g.y() * fator), qRound(g.width() * fator),
                           qRound(g.height() * fator));
        }
        if (ContainerSimples(*w))
            EscalaFilhos(*w, fator);
    }
}

void EscalaTela(QWidget& tela, qreal dpi)
{
    // 120 dpi gives a factor of 1.25. A difference under one percent, or a dpi of zero or less,
    // leaves the screen as laid out.
    const qreal fator = dpi / 96.0;
    if (dpi <= 0 || qAbs(fator - 1.0) < 0.01)
        return;
    EscalaFilhos(tela, fator);
    tela.resize(qRound(tela.width() * fator), qRound(tela.height() * fator));
}

} // namespace

void TTTela::RegistraClasse()
{
    // The static's initializer runs once per process, so every constructor can call this at no
    // further cost. The factory makes a screen with an owner but no parent widget.
    static const bool feito = [] {
        zeq::scripting::RegisterComponentClass(QStringLiteral("TTTela"), &TTTela::staticMetaObject,
                                               [](TComponent* owner) -> QObject* { return new TTTela(nullptr, owner); });
        return true;
    }();
    (void)feito;
}

TTTela::TTTela(QWidget* parent, TComponent* owner) : QDialog(parent), TComponent(owner)
{
    RegistraClasse();
    setWindowTitle(QStringLiteral("TTela"));
    scripter_ = new TScriptEngine(this);
    scripter_->setObjectName(QStringLiteral("Scripter"));
    adm_ = new TAdm(this);
    adm_->SetName(QStringLiteral("Adm"));
}

TTTela::~TTTela()
{
    // The script's handles on owned components must not outlive them; the engine goes first.
    delete scripter_.data();
    // Runs in the destructor's body, while the QDialog and TComponent bases still exist.
    DestroyComponents();
}

// Keeps both names equal: Name() selects the stored script and the user-defined fields, while
// objectName() is what Qt's child searches use.
void TTTela::SetName(const QString& name)
{
    TComponent::SetName(name);
    setObjectName(name);
}

// The company module is whatever owns the company table; the result is nullptr when there is no
// table or its owner is not a QObject.
QObject* TTTela::ModuloEmpresa()
{
    TTB* t = TabelaEmpresa();
    return t ? dynamic_cast<QObject*>(t->Owner()) : nullptr;
}

TTB* TTTela::TabelaEmpresa()
{
    return XTBEmpresa;
}

// Brings the screen up in a fixed order: FormCreate, then the script's libraries and objects, then
// the stored script, which can only use names registered before it compiles.
void TTTela::Inicia()
{
    if (iniciada_)
        return;
    // Set before the work, so a call made from within one of the steps returns at once and a
    // failed start is not repeated.
    iniciada_ = true;
    // FormCreate has a MostraErros of its own and its result is not tested, so an error caught
    // there does not keep the script from being set up.
    MostraErros([&] { FormCreate(this); });
    MostraErros([&] {
        RegistraLibaryScript(*scripter_);
        RegistraComponenteScript(*scripter_);
    });
    ExecutaScriptArmazenado();
}

void TTTela::FormCreate(QObject*)
{
    if (!focusWidget()) {
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // The first suitable child in creation order gets the focus. isHidden is asked rather
            // than isVisible because children of a screen not shown yet all report not visible.
            if (w && !w->isWindow() && w->focusPolicy() != Qt::NoFocus && w->isEnabled() && !w->isHidden()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    XTelaAuxilar = false;
    if (ModuloEmpresa())
        ExecutaScritp(TabelaEmpresa(), 1);
    AtivaPrimeiraPagina(this);
    xHabilitaAtalhoMenu = true;
    // DpiMonitor, when set, takes precedence over the screen Qt reports; TamanhoMonitor below does
    // the same for the size.
    if (DpiMonitor)
        EscalaTela(*this, DpiMonitor());
    else if (QScreen* sc = screen())
        EscalaTela(*this, sc->logicalDotsPerInch());
    if (x1024) {
        QSize s;
        if (TamanhoMonitor)
            s = TamanhoMonitor();
        else if (QScreen* sc = screen())
            s = sc->geometry().size();
        // Either side being too small is enough: 1366x768 passes, 1280x720 does not because of its
        // height.
        if (s.width() < 1024 || s.height() < 768) {
            MsgInfo(QStringLiteral("Resolução mínima para essa tela deve ser 1024x768"), 396, 860);
            // Queued, so the close runs from the event loop and not in the middle of FormCreate.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    setFont(QFont(QStringLiteral("Verdana"), 8));
}

void TTTela::FormShow(QObject*)
{
    // This and CamposPersonalizados run at every show the program asks for, so both have to bear
    // repetition; the latter remembers what it placed.
    if (ModuloEmpresa())
        ExecutaScritp(TabelaEmpresa(), 0);
    CamposPersonalizados();
}

void TTTela::FormActivate(QObject*)
{
    if (ModuloEmpresa())
        ExecutaScritp(TabelaEmpresa(), 2);
    // Raises whichever window is active, which may be a dialog over this screen and not the screen
    // itself.
    if (QWidget* w = QApplication::activeWindow()) {
        w->raise();
        w->activateWindow();
    }
}

void TTTela::FormClose(QObject*, int&) {}
void TTTela::FormDestroy(QObject*) {}
void TTTela::FormKeyDown(QObject*, int&, int) {}
void TTTela::VerificaBotoes() {}
// Does nothing in this class. The number tells the moment of the call: 1 from FormCreate, 0 from
// FormShow, 2 from FormActivate.
void TTTela::ExecutaScritp(TTB*, int, const QString&) {}

void TTTela::TimerTimer(QObject*)
{
    close();
}

void TTTela::MaximaTela()
{
    // Inside an MDI area the flags below would turn the screen into a window of its own, so it is
    // left alone.
    if (qobject_cast<QMdiSubWindow*>(parentWidget()))
        return;
    // Changing the flags hides a visible widget, so showMaximized has to come after.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    showMaximized();
}

void TTTela::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from the minimized state,
    // and do not run FormShow. MostraErros is there because Qt does not support exceptions passing
    // through its event handling.
    if (!event->spontaneous())
        MostraErros([&] { FormShow(this); });
}

bool TTTela::event(QEvent* event)
{
    // The base handles the event first and its answer is returned unchanged, whatever FormActivate
    // does.
    const bool r = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        MostraErros([&] { FormActivate(this); });
    return r;
}

// ---------------------------------------------------------------- user-defined fields

void TTTela::CamposPersonalizados()
{
    if (!XConexao || !XConexao->Connected())
        return;
    // Rows are matched on the screen's Name(), so a screen needs its name before it is shown to
    // get its fields.
    const TSqlResult linhas = XConexao->SqlConnection().Query(
        QStringLiteral("SELECT data_source, referencia, posicao, campo FROM tcampo_personalizado "
                       "WHERE publicado = 1 AND form = :form"),
        {TSqlParam{QStringLiteral("form"), Variant(Name())}});
    QString nomeFonte;
    TDataSource* fonte = nullptr;
    QWidget* referencia = nullptr;
    for (const auto& linha : linhas.Rows) {
        const QString dataSource = linha.at(0).AsString();
        const QString nomeRef = linha.at(1).AsString();
        const int posicao = linha.at(2).AsInteger();
        const QString campo = linha.at(3).AsString();
        // placed once per screen: a second show adds nothing
        const QString chave = QStringList{dataSource, nomeRef, QString::number(posicao), campo}.join(u'\x1f').toUpper();
        // The key is stored only after the control is placed, so a row skipped for want of its
        // reference is tried again at the next show. The separator keeps "ab" + "c" apart from "a"
        // + "bc".
        if (camposFeitos_.contains(chave))
            continue;

        // Splits at the first dot: "Tela1.dsItens" gives the owner "Tela1" and the name "dsItens";
        // without a dot the owner stays empty.
        const int ponto = dataSource.indexOf(u'.');
        const QString nome = ponto < 0 ? dataSource : dataSource.mid(ponto + 1);
        const QString dono = ponto < 0 ? QString() : dataSource.left(ponto);
        if (!fonte || nomeFonte.compare(nome, Qt::CaseInsensitive) != 0) {
            TComponent* achado = nullptr;
            // The owner means this screen when it contains the script class name, in any case: for
            // class TTTela both "TTTela" and "tttela1" qualify.
            if (dono.toUpper().contains(NomeClasseScript(this, scripter_.data()).toUpper())) {
                achado = FindComponent(nome);
            } else {
                // Any other owner is looked for by component name, first among the top-level
                // windows, then in the company module.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* c = dynamic_cast<TComponent*>(w); c && c->Name().compare(dono, Qt::CaseInsensitive) == 0) {
                        achado = c->FindComponent(nome);
                        break;
                    }
                if (!achado)
                    if (auto* m = dynamic_cast<TComponent*>(ModuloEmpresa()); m && m->Name().compare(dono, Qt::CaseInsensitive) == 0)
                        achado = m->FindComponent(nome);
            }
            fonte = dynamic_cast<TDataSource*>(achado);
            // A component of another type is an error and ends the placing. One not found at all
            // leaves fonte null, and the control is still created with it.
            if (achado && !fonte)
                throw Exception(QStringLiteral("%1 não é uma fonte de dados").arg(dataSource));
            nomeFonte = fonte ? nome : QString();
        }
        // Consecutive rows that name the same reference reuse the widget already found.
        if (!referencia || referencia->objectName().compare(nomeRef, Qt::CaseInsensitive) != 0) {
            referencia = nullptr;
            // Owned components come first; only then is the widget tree searched by object name.
            if (auto* c = FindComponent(nomeRef))
                referencia = dynamic_cast<QWidget*>(c);
            if (!referencia)
                referencia = findChild<QWidget*>(nomeRef);
        }
        if (!referencia)
            continue;
        // a layout control keeps its items' controls inside widgets of its own
        TdxLayoutItem* item = nullptr;
        // Climbs from the reference towards the screen and stops at the first layout control that
        // holds an item for it. With none, item stays null and the field is placed by coordinates.
        for (QWidget* w = referencia->parentWidget(); w && w != this && !item; w = w->parentWidget())
            if (auto* l = qobject_cast<TQORdxLayoutControl*>(w))
                item = l->FindItem(referencia);
        QWidget* pai = item ? item->Container() : referencia->parentWidget();
        const int indiceRef = item && item->Parent() ? item->Parent()->IndexOf(item) : 0;
        int esquerda, indice;
        // Zero puts the field before the reference, any other value after it. For a reference at x
        // = 100 and 80 wide, after gives 190 and the next index; before gives 90 and the
        // reference's own index.
        if (posicao != 0) {
            esquerda = referencia->x() + referencia->width() + 10;
            indice = indiceRef + 1;
        } else {
            esquerda = referencia->x() - 10;
            indice = indiceRef;
        }
        // A reference under 35 pixels high puts the top 21 pixels above it: y = 60 with height 21
        // gives 39. A taller one gives its own y.
        const int topo = referencia->height() >= 35 ? referencia->y() : referencia->y() - 21;
        TQORControle* c = CriaQORControle(this, fonte, campo, pai, topo, esquerda, indice, item ? item->Parent() : nullptr);
        if (!item) {
            c->show(); // sizes itself once shown: its width is known only then
            // Before a reference, the field's width is taken off so that it ends where it would
            // have begun: x = 90 with a width of 120 gives -30, which the move below raises to 0.
            int x = c->x();
            if (posicao == 0)
                x -= c->width();
            c->move(std::max(0, x), std::max(0, c->y()));
        }
        camposFeitos_.insert(chave);
    }
}

// ---------------------------------------------------------------- script environment

const std::vector<TTTela::TBibliotecaTela>& TTTela::BibliotecasTela()
{
    // RegistraLibaryScript adds the libraries in this order, by the first text of each pair. The
    // list is built once and shared by all screens.
    static const std::vector<TBibliotecaTela> lista = {
        {"TatQORConnectionLibrary", "QORConnection"}, {"TatMenusLibrary", "Menus"},
        {"TatClassesLibrary", "Classes"}, {"TatButtonsLibrary", "Buttons"},
        {"TatControlsLibrary", "Controls"}, {"TatComCtrlsLibrary", "ComCtrls"},
        {"TatFormsLibrary", "Forms"}, {"TatDialogsLibrary", "Dialogs"},
        {"TatDBLibrary", "DB"}, {"TatDBCommonLibrary", "DBCommon"},
        {"TatGridsLibrary", "Grids"}, {"TatExtCtrlsLibrary", "ExtCtrls"},
        {"TatStdCtrlsLibrary", "StdCtrls"}, {"TatDBCtrlsLibrary", "DBCtrls"},
        {"TatDBClientLibrary", "DBClient"}, {"TatProviderLibrary", "Provider"},
        {"TatMaskLibrary", "Mask"}, {"TatSysUtilsLibrary", "SysUtils"},
        {"TatWindowsLibrary", "Windows"}, {"TatShellAPILibrary", "ShellAPI"},
        {"TatChartLibrary", "Chart"}, {"TatSeriesLibrary", "Series"},
        {"TatTeEngineLibrary", "TeEngine"}, {"TatTeeProcsLibrary", "TeeProcs"},
        {"TatDBChartLibrary", "DBChart"}, {"TatTDMULTIPLibrary", "TDMULTIP"},
        {"TatWwdbgridLibrary", "Wwdbgrid"}, {"TatWwdbigrdLibrary", "Wwdbigrd"},
        {"TatTBLibrary", "TB"}, {"TatTBLookupComboLibrary", "TBLookupCombo"},
        {"TatDSLibrary", "DS"}, {"TatTBGridLibrary", "TBGrid"},
        {"TatFuncoesLibrary", "Funcoes"}, {"TatTBEditLibrary", "TBEdit"},
        {"TatTBComboBoxLibrary", "TBComboBox"}, {"TatDateUtilsLibrary", "DateUtils"},
        {"TatTBCustomLibrary", "TBCustom"}, {"TatTBNavigatorLibrary", "TBNavigator"},
        {"TatTBSpinEditLibrary", "TBSpinEdit"}, {"TatZEQRecordViewLibrary", "ZEQRecordView"},
        {"TatZEQ_FtpLibrary", "ZEQ_Ftp"}, {"TatTBDataLibrary", "TBData"},
        {"TatZEQImportWizardLibrary", "ZEQImportWizard"}, {"TatZEQImportXLSLibrary", "ZEQImportXLS"},
        {"TatZEQExport3DialogLibrary", "ZEQExport3Dialog"}, {"TatZEQExport3XLSLibrary", "ZEQExport3XLS"},
        {"TatTBCheckBoxLibrary", "TBCheckBox"}, {"TatppReportLibrary", "ppReport"},
        {"TatppEndUsrLibrary", "ppEndUsr"}, {"TatppDBPipeLibrary", "ppDBPipe"},
        {"TatppTmplatLibrary", "ppTmplat"}, {"TatdaIDELibrary", "daIDE"},
        {"TatppDBBDELibrary", "ppDBBDE"}, {"TatppCommLibrary", "ppComm"},
        {"TatppRelatvLibrary", "ppRelatv"}, {"TatppDBLibrary", "ppDB"},
        {"TatTBImageLibrary", "TBImage"}, {"TatQORcxGridLibrary", "QORcxGrid"},
        {"TatzeqRTTIScriptLibrary", "zeq.RTTI.Script"},
    };
    return lista;
}

// Prepares the engine before any source is compiled: libraries, what scripts see of a screen, the
// answer for unavailable units, the handling of freed objects and the company module's components.
void TTTela::RegistraLibaryScript(TScriptEngine& xscripter)
{
    VigiaScript(xscripter);
    zeq::scripting::RegisterScriptLibraries();
    // Emptied first, so a second call does not list a missing library twice.
    ausentes_.clear();
    for (const TBibliotecaTela& b : BibliotecasTela())
        if (!xscripter.AddLibrary(QString::fromLatin1(b.nome), true))
            ausentes_.append(QString::fromLatin1(b.nome));
    // the screens themselves, under the class name scripts know them by
    zeq::script::TClassDesc& tela = xscripter.DefineClass(TTTela::staticMetaObject);
    using zeq::script::TCallContext;
    // Finds the screen a script call is about; a null object or one of another class raises a
    // script error. It holds no state, so each callback below keeps its own copy.
    auto daTela = [](const TCallContext& c) -> TTTela& {
        auto* t = qobject_cast<TTTela*>(c.CurrentObject());
        if (!t)
            throw zeq::script::EScriptError(QStringLiteral("Acesso a um objeto nulo"));
        return *t;
    };
    tela.DefineProp(QStringLiteral("ComponentCount"), zeq::script::TScriptValueKind::Integer,
                    [daTela](TCallContext& c) {
                        // The list is rebuilt for every read, here and in Components, so a script
                        // loop over all components walks the screen again at each step.
                        c.ReturnOutputArg(qint64(ComponentesDaTela(daTela(c)).size()));
                    });
    tela.DefineIndexedProp(QStringLiteral("Components"), 1, zeq::script::TScriptValueKind::Object,
                           [daTela](TCallContext& c) {
                               const auto lista = ComponentesDaTela(daTela(c));
                               const qint64 i = c.InputArg(0).toInt();
                               // Tested while still signed, so -1 is refused instead of becoming a
                               // huge index. With 5 components the valid range is 0 to 4.
                               if (i < 0 || i >= qint64(lista.size()))
                                   throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
                               c.ReturnOutputArg(lista[size_t(i)].Valor());
                           });
    tela.DefineMethod(QStringLiteral("FindComponent"), 1, zeq::script::TResultKind::Any, nullptr,
                      [daTela](TCallContext& c) {
                          const QString nome = c.InputArg(0).toString().trimmed();
                          // The first match wins, and owned components come before placed
                          // controls.
                          for (const TComponenteTela& item : ComponentesDaTela(daTela(c)))
                              if (item.Nome().compare(nome, Qt::CaseInsensitive) == 0) {
                                  c.ReturnOutputArg(item.Valor());
                                  return;
                              }
                          // Not finding the name is no error: the script gets a null object it can
                          // test for.
                          c.ReturnOutputArg(zeq::script::TScriptValue::object(nullptr));
                      });
    // A unit of the list that is not built yet: named in `uses`, it is a clear error.
    const QStringList ausentes = ausentes_;
    // The resolver holds its own copy of the names, so it depends neither on this screen's
    // lifetime nor on later changes to ausentes_. Every name outside that list gets nullopt.
    xscripter.SetUnitResolver([ausentes](QStringView unidade) -> std::optional<QString> {
        for (const QString& a : ausentes)
            if (a.compare(unidade, Qt::CaseInsensitive) == 0)
                throw zeq::script::EScriptError(
                    QStringLiteral("A biblioteca de script '%1' não está disponível nesta versão").arg(a));
        return std::nullopt;
    });
    // A screen freed by its own script goes once the script is done with it.
    QPointer<TTTela> self(this);
    // Both QPointers turn null when their object dies, so the handler can still be called after
    // either is gone.
    QPointer<TScriptEngine> engine(&xscripter);
    xscripter.SetFreeHandler([self, engine](QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        // True when the running script frees its own screen or a widget that contains it.
        // isAncestorOf does not count the widget itself, hence the separate comparison.
        const bool running = self && engine && engine->IsRunning() && w && (w == self || w->isAncestorOf(self));
        if (!running && !zeq::scripting::TControlLink::InEvent(o))
            return false;
        // Hidden at once so the user sees it go, while deleteLater leaves the object valid for the
        // code still on the stack.
        if (w)
            w->hide();
        o->deleteLater();
        return true;
    });
    if (auto* modulo = dynamic_cast<TComponent*>(ModuloEmpresa()))
        for (int i = 0; i < modulo->ComponentCount(); ++i)
            xscripter.AddObject(QStringLiteral("dmEmpresa_") + modulo->Components(i)->Name(),
                                zeq::script::makeHandle(modulo->Components(i)));
}

void TTTela::RegistraComponenteScript(TScriptEngine& xscripter)
{
    // Created on first use and then kept, so names gather over the calls; completa adds each only
    // once, whatever its case.
    if (!xAutoCompletion)
        xAutoCompletion = std::make_unique<QStringList>();
    auto completa = [this](const QString& nome) {
        if (!nome.isEmpty() && !xAutoCompletion->contains(nome, Qt::CaseInsensitive))
            xAutoCompletion->append(nome);
    };
    // The screen goes in first, then owned components, then placed controls, then the module's;
    // nomes carries the names taken from one step to the next.
    xscripter.AddComponent(this);
    QSet<QString> nomes{Name().toLower()};
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c->Name().isEmpty())
            continue;
        xscripter.AddObject(c->Name(), zeq::script::makeHandle(c));
        nomes.insert(c->Name().toLower());
        completa(c->Name());
    }
    // Controls placed on the screen without an owner are its components too; the first of
    // a name wins, as an owned component over a control's inner parts.
    for (QObject* o : findChildren<QObject*>()) {
        const QString nome = o->objectName();
        // The engine is itself a named child of the screen and must not be offered to its own
        // scripts; names starting with "qt_" are Qt's internal widgets.
        if (nome.isEmpty() || o == scripter_ || nome.startsWith(u"qt_") || nomes.contains(nome.toLower()))
            continue;
        // Only the window itself is left out: findChildren returns all levels in one flat list, so
        // its children are still considered on their own.
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
            continue;
        xscripter.AddComponent(o);
        nomes.insert(nome.toLower());
        completa(nome);
    }
    if (auto* modulo = dynamic_cast<TComponent*>(ModuloEmpresa()))
        for (int i = 0; i < modulo->ComponentCount(); ++i) {
            // The prefix keeps the module's names apart from the screen's: a component "tbX" is
            // reached as "dmEmpresa_tbX".
            const QString nome = QStringLiteral("dmEmpresa_") + modulo->Components(i)->Name();
            xscripter.AddObject(nome, zeq::script::makeHandle(modulo->Components(i)));
            completa(nome);
        }
}

QString TTTela::ScriptArmazenado() const
{
    // Empty text stands for no script: no open connection, an unnamed screen or a database without
    // the table. The connection is tested first because ExisteTabela needs it.
    if (!XConexao || !XConexao->Connected() || Name().isEmpty() ||
        !XConexao->ExisteTabela(QString::fromLatin1(TabelaScriptTela)))
        return {};
    // A table name cannot be a bound parameter, so the constant is put into the text, while the
    // form's name is bound. Only the first row counts.
    const TSqlResult r = XConexao->SqlConnection().Query(
        QStringLiteral("SELECT script FROM %1 WHERE form = :form").arg(QString::fromLatin1(TabelaScriptTela)),
        {TSqlParam{QStringLiteral("form"), Variant(Name())}});
    return r.Rows.empty() ? QString() : r.Rows.front().at(0).AsString();
}

bool TTTela::ExecutaScriptArmazenado()
{
    QString fonte;
    // False means the script could not be read. A screen without a script, or with a blank one,
    // counts as success below.
    if (!MostraErros([&] { fonte = ScriptArmazenado(); }))
        return false;
    if (fonte.trimmed().isEmpty())
        return true;
    scripter_->SetSource(fonte);
    const zeq::script::TCompileResult c = scripter_->Compile();
    if (!c.ok) {
        // The place is given only when the compiler reports a line; otherwise the message stands
        // alone.
        MsgErro(c.line > 0 ? QStringLiteral("Erro no script da tela %1, linha %2, coluna %3: %4")
                                 .arg(Name()).arg(c.line).arg(c.col).arg(c.message)
                           : QStringLiteral("Erro no script da tela %1: %2").arg(Name(), c.message),
                kErroTitulo);
        return false;
    }
    const zeq::script::TRunResult r = scripter_->Execute();
    if (!r.ok) {
        if (r.errorClass != u"EAbort") // a silent abort just ends the script
            MsgErro(TextoErroScript(r), kErroTitulo);
        // An abort shows no message but still returns false, like any other failed run.
        return false;
    }
    return true;
}

bool TTTela::ExecutaRotina(const QString& routine)
{
    // A routine the script does not define gives false without a message, the same answer as one
    // that failed, so callers cannot tell the two apart by the result.
    if (!scripter_->HasRoutine(routine))
        return false;
    const zeq::script::TRunResult r = scripter_->ExecuteSubroutine(routine, {});
    if (!r.ok && r.errorClass != u"EAbort")
        MsgErro(TextoErroScript(r), kErroTitulo);
    return r.ok;
}

// ---------------------------------------------------------------- modal and helpers

int TTTela::ShowModal()
{
    return exec();
}

int TTTela::ShowModalNormalizeTopMosts(bool pTelaAuxiliar)
{
    // Set before ShowModal, which returns only when the screen is closed.
    XTelaAuxilar = pTelaAuxiliar;
    // one window system's stacking of top-most windows: nothing to lower here
    return ShowModal();
}

void TTTela::BeginUpdateTodosComponentes()
{
    // A grid already locked is skipped, so a repeated call does not add a second lock that
    // EndUpdateTodosComponentes would leave behind.
    for (TQORcxGrid* g : findChildren<TQORcxGrid*>())
        if (!g->IsLocked())
            g->BeginUpdate();
}

void TTTela::EndUpdateTodosComponentes()
{
    for (TQORcxGrid* g : findChildren<TQORcxGrid*>())
        if (g->IsLocked())
            g->EndUpdate();
}

// Works in two passes: upwards from the component, opening each tab page that hides it, then back
// down, giving focus so that the component comes last.
void TTTela::SetFocusZEQ(QWidget* component)
{
    if (!component)
        return;
    std::vector<QWidget*> caminho;
    for (QWidget* w = component; w && w != this; w = w->parentWidget()) {
        caminho.push_back(w);
        // a page of a tab widget sits in its stacked widget
        QWidget* pai = w->parentWidget();
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
        // grandparent, not its parent.
        auto* abas = pai ? qobject_cast<QTabWidget*>(pai->parentWidget()) : nullptr;
        if (!abas)
            continue;
        const int i = abas->indexOf(w);
        // A widget can sit at that depth without being a page; indexOf then gives -1 and no tab is
        // changed.
        if (i < 0)
            continue;
        // The framework's page control is switched through its own SetActivePage, a plain tab
        // widget by index.
        if (auto* lazy = qobject_cast<TQORcxPageControl*>(abas)) {
            if (auto* page = qobject_cast<TQORcxTabSheet*>(w))
                lazy->SetActivePage(page);
        } else {
            abas->setCurrentIndex(i);
        }
        w->show();
    }
    // From the outermost in, so the last widget able to take focus keeps it. If the component
    // cannot, the focus stays on its nearest ancestor that can.
    for (auto it = caminho.rbegin(); it != caminho.rend(); ++it)
        if ((*it)->focusPolicy() != Qt::NoFocus && (*it)->isEnabled())
            (*it)->setFocus(Qt::OtherFocusReason);
}

bool TTTela::FindTabByCaption(const QString& pCaption)
{
    std::vector<TQORcxPageControl*> controles;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* p = dynamic_cast<TQORcxPageControl*>(Components(i)))
            controles.push_back(p);
    // Page controls placed without an owner are added after the owned ones, each control only
    // once, so owned ones are searched first.
    for (TQORcxPageControl* p : findChildren<TQORcxPageControl*>())
        if (std::find(controles.begin(), controles.end(), p) == controles.end())
            controles.push_back(p);
    for (TQORcxPageControl* p : controles)
        for (int i = 0; i < p->PageCount(); ++i) {
            TQORcxTabSheet* page = p->Pages(i);
            // The caption must match exactly, case included, and a page whose tab is hidden is
            // passed over even if its caption matches.
            if (page && page->Caption() == pCaption && p->isTabVisible(i)) {
                // Going through SetFocusZEQ also opens the outer pages when this page control sits
                // inside another one.
                SetFocusZEQ(page);
                return true;
            }
        }
    return false;
}
