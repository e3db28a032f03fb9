// The client's route table: the other clients the router told it of, in the order they were
// added, at most one per session ID. Written on the main thread and read by send tasks; every
// operation takes the table's own lock and works on the whole table at once.
#pragma once
#include "messaging/UProtMsg.h"

#include <mutex>
#include <vector>

class TRouteTable
{
public:
    // Appends the route unless one with its ID is there; true when added.
    bool Add(const TProClienteDescricao& route);
    // Removes the first route with this ID; true when there was one.
    bool Remove(const QString& id);
    void Clear();
    // Index of the first route whose ID is `id`, or -1.
    int IndexOf(const QString& id) const;
    // Whether a route matches the name (its instance name or its ID). A point-to-point
    // client must have only one: a second match raises the single-recipient error.
    bool Exists(const QString& name, TComunicationType type) const;
    // The routes matching the name, the most recently added first.
    std::vector<TProClienteDescricao> Matching(const QString& name) const;
    std::vector<TProClienteDescricao> All() const;

    static bool Matches(const TProClienteDescricao& route, const QString& name)
    {
        return route.NomeInstancia == name || route.ID == name;
    }

private:
    mutable std::mutex mutex_;
    std::vector<TProClienteDescricao> routes_;
};

// The error of a point-to-point client that finds more than one recipient.
QString SingleRecipientError();
