/*
 * Holds icons in the order added, next to a width and height kept as plain values. Changed is
 * emitted after each addition and after a size change or clearing that altered something.
 */
#include "platform/ui/ImageList.h"

TImageList::TImageList(QObject* parent) : QObject(parent) {}

TImageList::TImageList(int width, int height, QObject* parent) : QObject(parent), width_(width), height_(height) {}

TImageList::~TImageList() = default;

void TImageList::SetWidth(int width)
{
    if (width == width_)
        return;
    width_ = width;
    emit Changed();
}

void TImageList::SetHeight(int height)
{
    if (height == height_)
        return;
    height_ = height;
    emit Changed();
}

// Listeners connected directly run before the caller receives the index.
int TImageList::Add(const QIcon& icon)
{
    icons_.push_back(icon);
    emit Changed();
    return Count() - 1;
}

int TImageList::Add(const QPixmap& pixmap)
{
    return Add(QIcon(pixmap));
}

// An index that HasImage rejects gives a null icon.
QIcon TImageList::Icon(int index) const
{
    return HasImage(index) ? icons_[static_cast<size_t>(index)] : QIcon();
}

void TImageList::Clear()
{
    if (icons_.empty())
        return;
    icons_.clear();
    emit Changed();
}
