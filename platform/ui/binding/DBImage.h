// A picture held in a blob field.
#pragma once
#include "platform/ui/binding/DBControl.h"
#include "platform/ui/binding/ImageFit.h"

#include <QImage>
#include <QWidget>

// Shows the field's picture (any format Qt reads); a new picture is written at once.
class TDBImage : public QWidget, public TDBControl
{
    Q_OBJECT
    ZEQ_DB_CONTROL_PROPERTIES

public:
    explicit TDBImage(QWidget* parent = nullptr);

    TImageFit Fit() const { return fit_; }
    void SetFit(TImageFit fit) { fit_ = fit; update(); }
    const QImage& Picture() const { return image_; }
    // Puts a new picture (encoded bytes) into the field; false when it is no picture or
    // the dataset cannot edit.
    bool LoadPicture(const QByteArray& encoded);
    // Where the picture is painted inside a box of the given size.
    static QRect Placement(const QSize& picture, const QRect& box, TImageFit fit);

protected:
    void LoadFromField(TField* field, bool focused) override;
    void StoreToField(TField* field) override;
    void ApplyReadOnly(bool readOnly) override { readOnlyShown_ = readOnly; }
    void paintEvent(QPaintEvent* event) override;

private:
    TImageFit fit_ = TImageFit::Normal;
    QImage image_;
    QByteArray encoded_;
    bool readOnlyShown_ = false;
};
