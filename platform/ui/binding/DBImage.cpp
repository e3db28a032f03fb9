#include "platform/ui/binding/DBImage.h"

#include "platform/dataset/Field.h"

#include <QPainter>

TDBImage::TDBImage(QWidget* parent) : QWidget(parent), TDBControl(this)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

bool TDBImage::LoadPicture(const QByteArray& encoded)
{
    QImage img;
    if (!img.loadFromData(encoded) || readOnlyShown_ || !BeginChange())
        return false;
    image_ = img;
    encoded_ = encoded;
    update();
    Changed();
    return Commit();
}

QRect TDBImage::Placement(const QSize& picture, const QRect& box, TImageFit fit)
{
    if (picture.isEmpty())
        return QRect();
    switch (fit) {
    case TImageFit::Normal: return QRect(box.topLeft(), picture);
    case TImageFit::Stretch: return box;
    case TImageFit::ProportionalStretch:
    case TImageFit::Fit:
    case TImageFit::Fill: {
        const QSize s = picture.scaled(box.size(), fit == TImageFit::Fill ? Qt::KeepAspectRatioByExpanding
                                                                          : Qt::KeepAspectRatio);
        return QRect(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2,
                     s.width(), s.height());
    }
    }
    return box;
}

void TDBImage::LoadFromField(TField* field, bool)
{
    if (!DataSource() || DataField().isEmpty())
        return;
    encoded_ = field && !field->IsNull() ? field->AsBytes() : QByteArray();
    image_ = QImage();
    if (!encoded_.isEmpty())
        image_.loadFromData(encoded_);
    update();
}

void TDBImage::StoreToField(TField* field)
{
    if (!field)
        return;
    if (encoded_.isEmpty())
        field->Clear();
    else
        field->SetAsBytes(encoded_);
}

void TDBImage::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect()); // Fill crops what goes past the box
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(Placement(image_.size(), rect(), fit_), image_);
}
