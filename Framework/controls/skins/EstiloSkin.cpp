// Style and skin routines and the window that holds a control.
#include "Framework/controls/skins/EstiloSkin.h"

#include "Framework/controls/skins/LookAndFeel.h"
#include "Framework/data/AliasFile.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/ui/Skins.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// The palette role behind each of a style's 30 colours (the last is the window colour).
struct TPapelCor
{
    QPalette::ColorGroup Grupo;
    QPalette::ColorRole Papel;
};

// Indexed directly by CorDoEstilo, so the order is part of its contract: index 1 is the disabled
// button colour, and AplicaSkin reads index 29 as the window colour.
constexpr TPapelCor PapeisEstilo[30] = {
    {QPalette::Active, QPalette::Mid},         {QPalette::Disabled, QPalette::Button},
    {QPalette::Active, QPalette::Button},      {QPalette::Active, QPalette::Light},
    {QPalette::Active, QPalette::Button},      {QPalette::Active, QPalette::Dark},
    {QPalette::Active, QPalette::Button},      {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Button},      {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Base},        {QPalette::Disabled, QPalette::Base},
    {QPalette::Active, QPalette::Base},        {QPalette::Disabled, QPalette::Base},
    {QPalette::Active, QPalette::Base},        {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::Window},      {QPalette::Active, QPalette::Window},
    {QPalette::Active, QPalette::ToolTipBase}, {QPalette::Active, QPalette::ToolTipBase},
    {QPalette::Active, QPalette::Base},        {QPalette::Disabled, QPalette::Base},
    {QPalette::Active, QPalette::Base},        {QPalette::Active, QPalette::Window},
    {QPalette::Disabled, QPalette::Window},    {QPalette::Active, QPalette::Mid},
    {QPalette::Active, QPalette::Button},      {QPalette::Active, QPalette::Button},
    {QPalette::Active, QPalette::Base},        {QPalette::Active, QPalette::Window},
};

// Lists the folder, hidden files included, and compares names itself, so the result does not
// depend on the file system's case rules.
bool ArquivoSemSkin(const QString& pasta)
{
    // Folders copied from other systems may spell the marker in another case.
    const QStringList nomes = QDir(pasta).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : nomes)
        if (n.compare(QLatin1String("NoSkin.zeq"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace


void AplicaSkin(const QString& Nome)
{
    AplicaSkin(Nome, PastaDoPrograma());
}

void AplicaSkin(const QString& Nome, const QString& PastaPrograma)
{
    // -1 marks a colour as not yet chosen. Only the registered skin branch sets both; every other
    // path reaches the fallbacks below.
    XCorJanelaEstilo = -1;
    XCorFonteEstilo = -1;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && !ArquivoSemSkin(PastaPrograma)) {
        // This name is tested before the registry, so a skin registered as "ZEQ" would not be
        // looked up. The comparison is case-sensitive.
        if (Nome == QLatin1String("ZEQ")) {
            if (QStyle* estilo = QStyleFactory::create(QStringLiteral("Windows")))
                QApplication::setStyle(estilo);
        } else if (const auto skin = TSkinRegistry::Find(Nome)) {
            if (QStyle* estilo = QStyleFactory::create(QStringLiteral("Fusion")))
                QApplication::setStyle(estilo);
            QApplication::setPalette(skin->Palette);
            app->setStyleSheet(skin->StyleSheet);
            XCorJanelaEstilo = CorDoEstilo(Nome, 29);
            XCorFonteEstilo = QColorToColor(skin->Palette.color(QPalette::Active, QPalette::WindowText));
        }
    }
    // Reached without a QApplication, with the marker file, for "ZEQ" and for an unregistered
    // name, so later readers find a non-negative colour.
    if (XCorJanelaEstilo < 0)
        XCorJanelaEstilo = 13619151;
    if (XCorFonteEstilo < 0)
        XCorFonteEstilo = 0;
    // Recorded even when no style was applied, so it tells what was asked for, not what is shown.
    XNomeEstilo = Nome;
    if (XListaLookAndFeelLayout) {
        // At most the first two entries follow the skin; a shorter list is handled by the second
        // bound. They take XNomeSkin, not the style name passed in.
        for (int i = 0; i < 2 && i < XListaLookAndFeelLayout->Count(); ++i) {
            XListaLookAndFeelLayout->Items(i).NativeStyle = false;
            XListaLookAndFeelLayout->Items(i).SkinName = XNomeSkin;
        }
    }
}

TColor CorDoEstilo(const QString& Nome, int Indice)
{
    // An index outside the table and an unregistered skin both give 0, which is also a valid
    // colour, so callers cannot tell a failure from the value alone.
    if (Indice < 0 || Indice > 29)
        return 0;
    const auto skin = TSkinRegistry::Find(Nome);
    if (!skin)
        return 0;
    const TPapelCor& p = PapeisEstilo[Indice];
    return QColorToColor(skin->Palette.color(p.Grupo, p.Papel));
}

void AplicaSkinControle(QObject* Controle)
{
    if (XNomeSkin.isEmpty())
        return;
    // The cast goes from QObject to an interface it does not derive from, so it is checked at run
    // time; null and controls without a look-and-feel end here.
    auto* c = dynamic_cast<ILookAndFeelContainer*>(Controle);
    if (!c)
        return;
    c->LookAndFeel().SkinName = XNomeSkin;
    c->LookAndFeel().NativeStyle = false;
    // Called last, so the control reacts to the finished settings.
    c->LookAndFeelChanged();
}

void AplicaSkinEdit(QObject* Edit)
{
    if (XNomeSkin.isEmpty())
        return;
    auto* e = dynamic_cast<ISkinnableEdit*>(Edit);
    if (!e)
        return;
    e->StyleLookAndFeel().SkinName = XNomeSkin;
    e->StyleLookAndFeel().NativeStyle = false;
    // Set before the change is announced, so that one announcement covers the border as well.
    e->SetStyleFocusedThickBorder(true);
    e->LookAndFeelChanged();
}

QWidget* RetornaFormDoControle(QWidget* Controle)
{
    // Remembers the widgets passed on the way up, so a parent chain that looped would end in null
    // instead of running forever.
    QSet<QWidget*> vistos;
    for (QWidget* w = Controle; w && !vistos.contains(w); w = w->parentWidget()) {
        if (w->isWindow())
            return w;
        vistos.insert(w);
    }
    return nullptr;
}
