// TStrings and TStringList: a list of texts with the original platform's text forms.
#pragma once
#include "platform/rtl/Exception.h"

#include <QString>
#include <QStringList>
#include <memory>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Indexes out of range raise EListError "List index out of bounds (i)". Texts compare
// ignoring case unless a string list says otherwise. Every change goes through Put, Add,
// Insert, Delete or Clear, so a list kept over a control overrides those.
class TStrings
{
public:
    TStrings() = default;
    virtual ~TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const QString& Strings(int index) const;
    virtual void Put(int index, const QString& s);
    virtual int Add(const QString& s);
    virtual void Insert(int index, const QString& s);
    virtual void Delete(int index);
    virtual void Clear() { items_.clear(); }
    virtual int IndexOf(const QString& s) const;
    // Lines joined by line breaks, each ended by one.
    QString Text() const;
    void SetText(const QString& text);
    // Items separated by commas, quoted when they hold a space, a comma or a quote.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    // "Name=Value" items.
    QString Names(int index) const;
    QString Values(const QString& name) const;
    void SetValues(const QString& name, const QString& value);
    int IndexOfName(const QString& name) const;

    const QStringList& List() const { return items_; }
    void Assign(const QStringList& items);

    // Expires when the list is freed (script handles hold it).
    std::weak_ptr<void> AliveToken() const { return alive_; }

protected:
    virtual int CompareStrings(const QString& a, const QString& b) const;
    void CheckIndex(int index, int count) const;
    QStringList items_;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Sorted keeps the items in order as they are added (Insert and Put are refused then);
// Duplicates says what Add does with a text already in a sorted list.
class TStringList : public TStrings
{
public:
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    void Put(int index, const QString& s) override;
    int Add(const QString& s) override;
    void Insert(int index, const QString& s) override;
    int IndexOf(const QString& s) const override;
    void Sort();
    // Sorted lists only: whether s is there, and where it is or would go.
    bool Find(const QString& s, int& index) const;

protected:
    int CompareStrings(const QString& a, const QString& b) const override;

private:
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};
