// The look-and-feel a skinned control carries and the two faces the skin routines look for.
#pragma once
#include <QString>

#include <vector>

class QWidget;

// Which skin paints a control; with NativeStyle on the control keeps the platform's look.
struct TLookAndFeel
{
    QString SkinName;
    bool NativeStyle = true;
};

// A control whose whole look follows one look-and-feel.
class ILookAndFeelContainer
{
public:
    virtual ~ILookAndFeelContainer() = default;
    virtual TLookAndFeel& LookAndFeel() = 0;
    // Repaints the control by its look-and-feel.
    virtual void LookAndFeelChanged() = 0;
};

// An edit whose style carries a look-and-feel of its own and a focused-state border.
class ISkinnableEdit
{
public:
    virtual ~ISkinnableEdit() = default;
    virtual TLookAndFeel& StyleLookAndFeel() = 0;
    virtual bool StyleFocusedThickBorder() const = 0;
    virtual void SetStyleFocusedThickBorder(bool value) = 0;
    virtual void LookAndFeelChanged() = 0;
};

// The library's layout look-and-feels: the first for layout controls, the second for
// their items.
class TLayoutLookAndFeelList
{
public:
    TLayoutLookAndFeelList() : entries_(2) {}
    int Count() const { return static_cast<int>(entries_.size()); }
    TLookAndFeel& Items(int index) { return entries_.at(static_cast<size_t>(index)); }
    void Add(const TLookAndFeel& entry) { entries_.push_back(entry); }

private:
    std::vector<TLookAndFeel> entries_;
};

// Gives widget the skin its look-and-feel names (nothing when the native style is on or
// the skin is not registered).
void PintaLookAndFeel(QWidget* widget, const TLookAndFeel& lookAndFeel);
