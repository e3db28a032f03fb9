// String lists: indexes, text forms and the sorted list's order.
#include "platform/rtl/StringList.h"

#include <algorithm>

// Keeps texts in items_ and converts them to and from lines, comma-separated text and name=value
// pairs. The text readers parse into a local list and pass it to Assign, which goes through the
// virtual Clear and Add, so a sorted TStringList puts each item in its place. Lookups use the
// virtual CompareStrings, which lets TStringList change the case rule for base methods too. While
// sorted_ is set, Find's binary search relies on items_ being ordered by that same comparison.
const QString& TStrings::Strings(int index) const
{
    CheckIndex(index, Count());
    return items_[index];
}

// The caller passes the bound because Insert allows one position more than the others: index
// Count() appends.
void TStrings::CheckIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStrings::Put(int index, const QString& s)
{
    CheckIndex(index, Count());
    items_[index] = s;
}

int TStrings::Add(const QString& s)
{
    items_.append(s);
    return Count() - 1;
}

void TStrings::Insert(int index, const QString& s)
{
    CheckIndex(index, Count() + 1);
    items_.insert(index, s);
}

void TStrings::Delete(int index)
{
    CheckIndex(index, Count());
    items_.removeAt(index);
}

int TStrings::CompareStrings(const QString& a, const QString& b) const
{
    return a.compare(b, Qt::CaseInsensitive);
}

int TStrings::IndexOf(const QString& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[i], s) == 0)
            return i;
    return -1;
}

QString TStrings::Text() const
{
    QString r;
    for (const QString& s : items_)
        r += s + QStringLiteral("\r\n");
    return r;
}

// CR LF, a lone CR and a lone LF each end one line. A break at the very end starts no further
// line, so "a\r\n" gives one line and "a\n\nb" gives three, the middle one empty.
void TStrings::SetText(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    Assign(lines);
}

QString TStrings::CommaText() const
{
    QStringList parts;
    for (const QString& s : items_) {
        // An empty item is quoted as well, or a list holding one empty text would read like an
        // empty list.
        const bool quote = s.isEmpty() || std::any_of(s.begin(), s.end(), [](QChar c) {
            return c.unicode() <= u' ' || c == u',' || c == u'"';
        });
        parts.append(quote ? u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"' : s);
    }
    return parts.join(u',');
}

void TStrings::SetCommaText(const QString& text)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text.at(i).unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            for (++i; i < n; ++i) {
                if (text.at(i) == u'"') {
                    // A doubled quote stands for one quote within the item; a single one closes
                    // it.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i);
            }
        } else {
            // Unquoted items end at a blank as well as at a comma, so "a b" gives two items.
            while (i < n && text.at(i) != u',' && text.at(i).unicode() > u' ')
                item += text.at(i++);
        }
        items.append(item);
        skipBlanks();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipBlanks();
            // A comma at the end announces one more item: "a," gives "a" and an empty text.
            if (i == n)
                items.append(QString());
        }
    }
    Assign(items);
}

QString TStrings::Names(int index) const
{
    const QString& s = Strings(index);
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.left(eq);
}

int TStrings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const qsizetype eq = items_[i].indexOf(u'=');
        if (eq >= 0 && CompareStrings(items_[i].left(eq), name) == 0)
            return i;
    }
    return -1;
}

QString TStrings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    // The cut is at the first '=', so "a=b=c" gives "b=c". A missing name and an empty value both
    // return an empty text.
    return i < 0 ? QString() : items_[i].mid(items_[i].indexOf(u'=') + 1);
}

void TStrings::SetValues(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    // An empty value removes the item. Replacing an existing one goes through Put, which a sorted
    // TStringList refuses with EListError.
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
    } else if (i < 0) {
        Add(name + u'=' + value);
    } else {
        Put(i, name + u'=' + value);
    }
}

void TStrings::Assign(const QStringList& items)
{
    Clear();
    for (const QString& s : items)
        Add(s);
}

// ---------------------------------------------------------------- TStringList

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    return a.compare(b, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TStringList::SetSorted(bool value)
{
    // Sorting on the switch gives Find the order it needs; equal texts already present stay in the
    // list.
    if (value && !sorted_)
        Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == caseSensitive_)
        return;
    // Set before sorting because CompareStrings reads it. Without the new sort, Find would search
    // an order made under the old rule.
    caseSensitive_ = value;
    if (sorted_)
        Sort();
}

void TStringList::Sort()
{
    // A stable sort keeps texts that compare equal, such as "b" and "B" when case is ignored, in
    // their earlier order.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const QString& a, const QString& b) { return CompareStrings(a, b) < 0; });
}

bool TStringList::Find(const QString& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(items_[mid], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // With dupAccept the search continues to the left and ends on the first equal item: in
            // b, b, b it hits 1, then 0. Otherwise lo = mid passes hi and ends the loop on this
            // match.
            if (c == 0) {
                found = true;
                if (duplicates_ != dupAccept)
                    lo = mid;
            }
        }
    }
    // Without a match, lo is the position where s keeps the list in order.
    index = lo;
    return found;
}

int TStringList::Add(const QString& s)
{
    if (!sorted_)
        return TStrings::Add(s);
    int index = 0;
    // dupIgnore reports the existing item's position and adds nothing; dupAccept falls through and
    // inserts before the equal items.
    if (Find(s, index)) {
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            throw EListError(QStringLiteral("String list does not allow duplicates"));
    }
    // Goes to items_ directly, because Insert throws while the list is sorted.
    items_.insert(index, s);
    return index;
}

void TStringList::Insert(int index, const QString& s)
{
    if (sorted_)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    TStrings::Insert(index, s);
}

void TStringList::Put(int index, const QString& s)
{
    if (sorted_)
        throw EListError(QStringLiteral("Operation not allowed on sorted list"));
    TStrings::Put(index, s);
}

int TStringList::IndexOf(const QString& s) const
{
    if (!sorted_)
        return TStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}
