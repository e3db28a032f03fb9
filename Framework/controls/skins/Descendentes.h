// Walking an object tree so that an object met twice or deleted meanwhile is passed over.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

// Calls fn once for every object under raiz, raiz included, breadth first. fn may delete
// objects of the tree.
template <class F>
void PercorreDescendentes(QObject* raiz, F&& fn)
{
    QSet<QObject*> vistos;
    QList<QPointer<QObject>> pendentes{raiz};
    while (!pendentes.isEmpty()) {
        QPointer<QObject> o = pendentes.takeFirst();
        if (!o || vistos.contains(o.data()))
            continue;
        vistos.insert(o.data());
        fn(o.data());
        if (!o)
            continue;
        for (QObject* filho : o->children())
            pendentes.append(filho);
    }
}
