// The lazy page control: marking pages for building and building them.
#include "Framework/controls/skins/QORcxPageControl.h"

#include "Framework/controls/skins/MostraErros.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/functions/FuncoesGlobais.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>

namespace {

class TEventoCriaPagina : public QEvent
{
public:
    explicit TEventoCriaPagina(TQORcxTabSheet* page)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + WM_CRIA_PAGINA)), Page(page) {}
    QPointer<TQORcxTabSheet> Page;
};

// The wait cursor for a scope; an outer one stays when this one ends.
class TCursorEspera
{
public:
    TCursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorEspera() { QApplication::restoreOverrideCursor(); }
    TCursorEspera(const TCursorEspera&) = delete;
    TCursorEspera& operator=(const TCursorEspera&) = delete;
};

} // namespace

TQORcxTabSheet::TQORcxTabSheet(QWidget* parent, TComponent* owner) : QWidget(parent), TComponent(owner) {}

void TQORcxTabSheet::SetCaption(const QString& caption)
{
    caption_ = caption;
    if (TQORcxPageControl* pc = PageControl())
        pc->setTabText(pc->indexOf(this), caption);
}

TQORcxPageControl* TQORcxTabSheet::PageControl() const
{
    // A page's parent is the tab widget's stack, whose parent is the tab widget.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* pc = qobject_cast<TQORcxPageControl*>(w))
            return pc->indexOf(const_cast<TQORcxTabSheet*>(this)) >= 0 ? pc : nullptr;
    return nullptr;
}

TQORcxTabSheet* TabSheetEnvolvente(const QWidget* w)
{
    QSet<const QWidget*> vistos;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !vistos.contains(p); p = p->parentWidget()) {
        vistos.insert(p);
        if (auto* page = qobject_cast<TQORcxTabSheet*>(p))
            if (page->PageControl())
                return page;
    }
    return nullptr;
}

bool ForcaCriarControleCampo(QWidget* w)
{
    if (!w || w->metaObject()->indexOfMethod("ForcarCriarComponentes()") < 0)
        return false;
    return QMetaObject::invokeMethod(w, "ForcarCriarComponentes", Qt::DirectConnection);
}

bool TcxMyPageControlProperties::CanChange(TQORcxTabSheet* page)
{
    const bool resposta = true;
    if (page && !page->Visitada()) {
        const TQORcxTabSheet* envolvente = TabSheetEnvolvente(control_);
        if (!envolvente || envolvente->Visitada())
            QCoreApplication::postEvent(control_, new TEventoCriaPagina(page));
    }
    return resposta;
}

TQORcxPageControl::TQORcxPageControl(QWidget* parent, TComponent* owner)
    : QTabWidget(parent), TQORSkinBase(this, owner), properties_(this)
{
    connect(this, &QTabWidget::currentChanged, this, [this](int index) { MostraErros([&] { PaginaMudou(index); }); });
}

TQORcxPageControl::~TQORcxPageControl()
{
    disconnect(this, &QTabWidget::currentChanged, this, nullptr);
}

TQORcxTabSheet* TQORcxPageControl::AddPage(const QString& caption, TComponent* owner)
{
    auto* page = new TQORcxTabSheet(nullptr, owner);
    page->SetCaption(caption);
    addTab(page, caption);
    return page;
}

TQORcxTabSheet* TQORcxPageControl::Pages(int index) const
{
    return qobject_cast<TQORcxTabSheet*>(widget(index));
}

void TQORcxPageControl::PaginaMudou(int index)
{
    TQORcxTabSheet* page = Pages(index);
    if (page == activePage_)
        return;
    properties_.CanChange(page);
    activePage_ = page;
}

void TQORcxPageControl::SetActivePage(TQORcxTabSheet* page)
{
    if (page == activePage_)
        return;
    if (!page) {
        activePage_ = nullptr;
        return;
    }
    if (indexOf(page) < 0)
        return;
    if (currentWidget() != page)
        setCurrentWidget(page); // runs PaginaMudou
    else
        PaginaMudou(currentIndex());
}

void TQORcxPageControl::ReativaPaginaAtiva()
{
    TQORcxTabSheet* page = activePage_ ? activePage_ : Pages(currentIndex());
    SetActivePage(nullptr);
    SetActivePage(page);
}

bool TQORcxPageControl::FindTabByCaption(const QString& pCaption)
{
    for (int i = 0; i < PageCount(); ++i) {
        TQORcxTabSheet* page = Pages(i);
        if (page && page->Caption() == pCaption) {
            SetActivePage(page);
            return true;
        }
    }
    return false;
}

void TQORcxPageControl::Loaded()
{
    LookAndFeel().SkinName = XNomeSkin;
    LookAndFeel().NativeStyle = false;
    LookAndFeelChanged();
}

bool TQORcxPageControl::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + WM_CRIA_PAGINA)) {
        // A page asked for twice before the first request ran is built once.
        // So is a page whose control was moved onto an unvisited lazy page meanwhile:
        // that page asks again when it is built.
        TQORcxTabSheet* page = static_cast<TEventoCriaPagina*>(e)->Page;
        const TQORcxTabSheet* envolvente = TabSheetEnvolvente(this);
        if (page && page == activePage_ && !page->Visitada() && (!envolvente || envolvente->Visitada()))
            CriaPagina(page);
        return true;
    }
    return QTabWidget::event(e);
}

void TQORcxPageControl::CriaPagina(TQORcxTabSheet* page)
{
    TCursorEspera espera;
    // Field controls anywhere on the page are built, not only those placed directly on
    // it; nested lazy page controls and layout controls take care of what they hold.
    // A control that fails to build is shown as an error; the others are built all the same.
    auto forca = [](QWidget* w) {
        bool campo = false;
        if (!MostraErros([&] { campo = ForcaCriarControleCampo(w); }))
            campo = true;
        return campo;
    };
    QSet<QObject*> vistos;
    QList<QPointer<QWidget>> pendentes;
    for (QObject* o : page->children())
        if (o->isWidgetType())
            pendentes.append(static_cast<QWidget*>(o));
    while (!pendentes.isEmpty()) {
        QPointer<QWidget> w = pendentes.takeFirst();
        if (!w || vistos.contains(w.data()))
            continue;
        vistos.insert(w.data());
        page->SetTag(1);
        if (auto* layout = qobject_cast<TQORdxLayoutControl*>(w.data())) {
            for (const QPointer<QWidget>& hospedado : layout->HostedControls()) {
                if (!hospedado)
                    continue;
                if (auto* pc = qobject_cast<TQORcxPageControl*>(hospedado.data()))
                    pc->ReativaPaginaAtiva();
                else
                    forca(hospedado);
            }
        } else if (auto* pc = qobject_cast<TQORcxPageControl*>(w.data())) {
            pc->ReativaPaginaAtiva();
        } else if (!forca(w)) {
            for (QObject* o : w->children())
                if (o->isWidgetType())
                    pendentes.append(static_cast<QWidget*>(o));
        }
    }
}
