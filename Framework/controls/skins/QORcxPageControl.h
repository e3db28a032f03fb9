// The lazy page control: the field controls of a page are built when it is first shown.
#pragma once
#include "Framework/controls/skins/QORcxControles.h"

#include <QTabWidget>
#include <QWidget>

class TQORcxPageControl;

// One page. Tag 1 marks it visited: its field controls were asked to build.
class TQORcxTabSheet : public QWidget, public TComponent
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Visitada READ Visitada)
public:
    explicit TQORcxTabSheet(QWidget* parent = nullptr, TComponent* owner = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool Visitada() const { return Tag() == 1; }
    // The page control the page belongs to (null before it is added to one).
    TQORcxPageControl* PageControl() const;

private:
    QString caption_;
};

// The page control's own properties: decides, when a page is about to show, whether its
// building is asked for.
class TcxMyPageControlProperties
{
public:
    explicit TcxMyPageControlProperties(TQORcxPageControl* control) : control_(control) {}
    // The inherited answer (always yes); an unvisited page posts its building unless the
    // page control sits on a lazy page that is itself unvisited.
    bool CanChange(TQORcxTabSheet* page);

private:
    TQORcxPageControl* control_;
};

// Posted to the page control: build the field controls of a page.
inline constexpr int WM_CRIA_PAGINA = 15; // offset from QEvent::User

class TQORcxPageControl : public QTabWidget, public TQORSkinBase
{
    Q_OBJECT
public:
    explicit TQORcxPageControl(QWidget* parent = nullptr, TComponent* owner = nullptr);
    ~TQORcxPageControl() override;

    // A new page at the end (owned by owner when given).
    TQORcxTabSheet* AddPage(const QString& caption, TComponent* owner = nullptr);
    int PageCount() const { return count(); }
    TQORcxTabSheet* Pages(int index) const;
    // Null while the control is switched to no page.
    TQORcxTabSheet* ActivePage() const { return activePage_; }
    // Shows page (null: no page); a page not already active is asked whether it may show.
    void SetActivePage(TQORcxTabSheet* page);
    // Switches to no page and back, so the active page's first-show handling runs.
    void ReativaPaginaAtiva();
    // The first page whose caption equals the text exactly becomes active.
    bool FindTabByCaption(const QString& pCaption);
    TcxMyPageControlProperties& Properties() { return properties_; }
    // Always takes the global skin, also an empty one, with the native style off.
    void Loaded() override;

protected:
    bool event(QEvent* e) override;

private:
    void PaginaMudou(int index);
    void CriaPagina(TQORcxTabSheet* page);

    TcxMyPageControlProperties properties_;
    TQORcxTabSheet* activePage_ = nullptr;
};

// The nearest page of a lazy page control among w's ancestors (w excluded); null without.
TQORcxTabSheet* TabSheetEnvolvente(const QWidget* w);

// Tells a field control (a widget offering ForcarCriarComponentes) to build its editors;
// false when w is none.
bool ForcaCriarControleCampo(QWidget* w);
