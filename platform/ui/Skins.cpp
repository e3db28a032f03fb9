// Registering skins and applying one to the application or a widget.
#include "platform/ui/Skins.h"

#include <QApplication>
#include <algorithm>
#include <QWidget>
#include <vector>

namespace {

std::vector<TSkin>& Table()
{
    // Created at the first call, so it does not depend on the order in which static objects are
    // built.
    static std::vector<TSkin> skins;
    return skins;
}

std::vector<TSkin>::iterator Lookup(const QString& name)
{
    // Gives end() when the name is unknown. The iterator is good only until the table next
    // changes, since adding or erasing can invalidate it.
    auto& t = Table();
    return std::find_if(t.begin(), t.end(),
                        [&](const TSkin& s) { return s.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

bool TSkinRegistry::Available()
{
    // The cast fails for a plain QCoreApplication or QGuiApplication, so programs without widgets
    // count as unavailable too.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool TSkinRegistry::Register(const TSkin& skin)
{
    if (!Available() || skin.Name.isEmpty())
        return false;
    const auto it = Lookup(skin.Name);
    // A replaced skin keeps its place in Names() but takes the letter case of the new name.
    if (it != Table().end())
        *it = skin;
    else
        Table().push_back(skin);
    return true;
}

void TSkinRegistry::Unregister(const QString& name)
{
    const auto it = Lookup(name);
    if (it != Table().end())
        Table().erase(it);
}

QStringList TSkinRegistry::Names()
{
    QStringList names;
    for (const TSkin& s : Table())
        names << s.Name;
    return names;
}

std::optional<TSkin> TSkinRegistry::Find(const QString& name)
{
    const auto it = Lookup(name);
    if (it == Table().end())
        return std::nullopt;
    // A copy, which stays valid when the table changes later.
    return *it;
}

bool TSkinRegistry::Apply(const QString& name, QWidget* widget)
{
    const auto skin = Find(name);
    if (!skin || !widget)
        return false;
    widget->setPalette(skin->Palette);
    widget->setStyleSheet(skin->StyleSheet);
    return true;
}
