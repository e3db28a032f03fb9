// Bookkeeping of the incoming assemblies: every operation is O(1) on average, so a flood
// of chunks or of distinct IDs costs the main thread no scans.
#include "messaging/IncomingAssemblies.h"
#include "messaging/AnsiText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// How many given-up IDs are remembered; older ones are forgotten.
constexpr size_t kDroppedMemory = 4096;

bool AsciiOnly(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned high = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        high |= p[i];
    return (high & 0x80u) == 0;
}

} // namespace

void TIncomingAssemblies::Feed(const QString& id, TDateTime now, std::vector<Dropped>& dropped)
{
    auto found = index_.find(id);
    if (found != index_.end()) {
        found->second->fed = now;
        order_.splice(order_.end(), order_, found->second);
        return;
    }
    while (!order_.empty() && Count() >= limits_.maxCount)
        Drop(order_.begin(), true, dropped);
    order_.push_back(Entry{id, QString(), now});
    index_.emplace(id, std::prev(order_.end()));
}

void TIncomingAssemblies::Append(const QString& id, QString text, std::vector<Dropped>& dropped)
{
    auto found = index_.find(id);
    if (found == index_.end() || text.isEmpty())
        return;
    Entry& e = *found->second;
    bytes_ += text.size();
    if (e.text.isEmpty())
        e.text = std::move(text);
    else
        e.text += text;
    Bound(found->second, dropped);
}

void TIncomingAssemblies::AppendUtf8(const QString& id, QByteArrayView utf8, std::vector<Dropped>& dropped)
{
    auto found = index_.find(id);
    if (found == index_.end() || utf8.isEmpty())
        return;
    QString& text = found->second->text;
    const qsizetype old = text.size();
    // UTF-8 never gives more UTF-16 units than it has bytes. The flags make it read as
    // QString::fromUtf8 reads the same bytes on their own (a leading BOM kept).
    text.resize(old + utf8.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(text.data() + old, utf8);
    text.truncate(end - text.constData());
    // ASCII bytes decode to characters the code page keeps: half the reading of the check
    // on the decoded text, which is left for the rest.
    if (!AsciiOnly(utf8) && !AnsiPlain(QStringView(text).sliced(old))) {
        const QString normal = AnsiNormalized(text.sliced(old));
        text.truncate(old);
        text += normal;
    }
    bytes_ += text.size() - old;
    Bound(found->second, dropped);
}

// Older entries, or the one just fed, go to stay within the bytes.
void TIncomingAssemblies::Bound(List::iterator it, std::vector<Dropped>& dropped)
{
    while (bytes_ > limits_.maxBytes && order_.begin() != it)
        Drop(order_.begin(), false, dropped);
    if (bytes_ > limits_.maxBytes)
        Drop(it, false, dropped);
    peakBytes_ = std::max(peakBytes_, bytes_);
}

QString TIncomingAssemblies::Take(const QString& id)
{
    auto found = index_.find(id);
    if (found == index_.end())
        return QString();
    QString text = std::move(found->second->text);
    bytes_ -= text.size();
    order_.erase(found->second);
    index_.erase(found);
    return text;
}

void TIncomingAssemblies::Expire(TDateTime now)
{
    const TDateTime limit = limits_.idleSecs / SecsPerDay;
    while (!order_.empty() && now - order_.front().fed > limit) {
        bytes_ -= order_.front().text.size();
        index_.erase(order_.front().id);
        order_.pop_front();
    }
}

void TIncomingAssemblies::ForgetDropped(const QString& id)
{
    dropped_.erase(id);
}

void TIncomingAssemblies::Drop(List::iterator it, bool byCount, std::vector<Dropped>& dropped)
{
    dropped.push_back(Dropped{it->id, it->text.size(), byCount});
    if (dropped_.insert(it->id).second) {
        droppedOrder_.push_back(it->id);
        while (droppedOrder_.size() > kDroppedMemory) {
            dropped_.erase(droppedOrder_.front());
            droppedOrder_.pop_front();
        }
    }
    bytes_ -= it->text.size();
    index_.erase(it->id);
    order_.erase(it);
}
