// Route table operations; the lock is held only inside each one.
#include "messaging/RouteTable.h"

QString SingleRecipientError()
{
    return QStringLiteral("O seu tipo de comunicação permite enviar mensagem apenas para um único destinatário, "
                          "sua consulta retornou mais que um!");
}

bool TRouteTable::Add(const TProClienteDescricao& route)
{
    std::lock_guard lock(mutex_);
    // The search and the append share one lock; otherwise two threads could both find the ID
    // missing and add it twice.
    for (const auto& r : routes_)
        if (r.ID == route.ID)
            return false;
    routes_.push_back(route);
    return true;
}

bool TRouteTable::Remove(const QString& id)
{
    std::lock_guard lock(mutex_);
    for (auto it = routes_.begin(); it != routes_.end(); ++it)
        if (it->ID == id) {
            routes_.erase(it);
            return true;
        }
    return false;
}

void TRouteTable::Clear()
{
    std::lock_guard lock(mutex_);
    routes_.clear();
}

int TRouteTable::IndexOf(const QString& id) const
{
    // The lock ends with the call, so a later Remove or Clear on another thread can make the
    // returned index stale.
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < routes_.size(); ++i)
        if (routes_[i].ID == id)
            return static_cast<int>(i);
    return -1;
}

bool TRouteTable::Exists(const QString& name, TComunicationType type) const
{
    std::lock_guard lock(mutex_);
    bool found = false;
    for (const auto& r : routes_) {
        if (!Matches(r, name))
            continue;
        // For the other types the first match settles the answer. A point-to-point client walks on
        // to the end: with two routes named "A", ctParaTodos gives true here while
        // ctApenasPontoAPonto throws at the second.
        if (type != ctApenasPontoAPonto)
            return true;
        if (found)
            throw Exception(SingleRecipientError());
        found = true;
    }
    return found;
}

std::vector<TProClienteDescricao> TRouteTable::Matching(const QString& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<TProClienteDescricao> r;
    // Add appends at the end, so walking in reverse gives the newest first. The result holds
    // copies, usable after the lock is released.
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it)
        if (Matches(*it, name))
            r.push_back(*it);
    return r;
}

std::vector<TProClienteDescricao> TRouteTable::All() const
{
    std::lock_guard lock(mutex_);
    // The copy is made under the lock; later changes to the table do not show in it.
    return routes_;
}
