// The incoming chunked messages being put together, keyed by message ID. Bounded in number
// and in bytes: the entry fed least recently gives way, and the rest of a text given up is
// recognised and never delivered cut short. Used by the receive handler on the main thread
// only, so it holds no lock.
#pragma once
#include "platform/rtl/DateTime.h"

#include <QByteArrayView>
#include <QString>
#include <deque>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TIncomingAssemblies
{
public:
    struct Limits
    {
        int maxCount = 1000;
        qint64 maxBytes = qint64(256) << 20;
        double idleSecs = 240; // an entry not fed this long is given up
    };
    struct Dropped
    {
        QString id;
        qint64 bytes = 0;
        bool byCount = false; // else by bytes
    };

    explicit TIncomingAssemblies(const Limits& limits) : limits_(limits) {}

    bool Contains(const QString& id) const { return index_.count(id) != 0; }
    // Opens the entry when missing and makes it the most recently fed.
    void Feed(const QString& id, TDateTime now, std::vector<Dropped>& dropped);
    // Appends to an open entry; older entries, or this one, go to stay within the bytes.
    void Append(const QString& id, QString text, std::vector<Dropped>& dropped);
    // The same for a text given as UTF-8, decoded straight onto the entry's end and passed
    // through AnsiNormalized.
    void AppendUtf8(const QString& id, QByteArrayView utf8, std::vector<Dropped>& dropped);
    // Removes the entry and returns its text.
    QString Take(const QString& id);
    // Gives up entries idle for longer than the limit, silently.
    void Expire(TDateTime now);
    // A text given up by a bound: its later chunks are ignored until its last one.
    bool WasDropped(const QString& id) const { return dropped_.count(id) != 0; }
    void ForgetDropped(const QString& id);

    int Count() const { return static_cast<int>(order_.size()); }
    qint64 Bytes() const { return bytes_; }
    qint64 PeakBytes() const { return peakBytes_; } // highest held between operations

private:
    struct Entry
    {
        QString id;
        QString text;
        TDateTime fed = 0;
    };
    using List = std::list<Entry>;

    void Drop(List::iterator it, bool byCount, std::vector<Dropped>& dropped);
    void Bound(List::iterator it, std::vector<Dropped>& dropped);

    const Limits limits_;
    List order_; // least recently fed first
    std::unordered_map<QString, List::iterator> index_;
    qint64 bytes_ = 0;
    qint64 peakBytes_ = 0;
    std::unordered_set<QString> dropped_;
    std::deque<QString> droppedOrder_; // oldest first, so the set stays bounded
};
