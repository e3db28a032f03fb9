#pragma once
// A list of images shared by index: controls keep an index, not the picture, so one
// list filled at start-up serves every button and menu item that names it.
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <vector>

class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr);
    TImageList(int width, int height, QObject* parent = nullptr);
    ~TImageList() override;

    // The size the controls show the images at; the images themselves keep theirs.
    int Width() const { return width_; }
    int Height() const { return height_; }
    QSize Size() const { return QSize(width_, height_); }
    void SetWidth(int width);
    void SetHeight(int height);

    int Add(const QIcon& icon); // the new image's index
    int Add(const QPixmap& pixmap);
    int Count() const { return static_cast<int>(icons_.size()); }
    bool HasImage(int index) const { return index >= 0 && index < Count(); }
    QIcon Icon(int index) const; // a null icon out of range
    void Clear();

signals:
    // Images added or removed, or the size changed: whoever shows them looks again.
    void Changed();

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<QIcon> icons_;
};
