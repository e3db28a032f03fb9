// The classic image: proportional stretch.
#pragma once
#include "Framework/controls/classic/TBClassico.h"
#include "platform/ui/binding/DBImage.h"

class TTBImage : public TDBImage, public TTBClassico
{
    Q_OBJECT
    Q_PROPERTY(QString GraphicClassName READ GraphicClassName)
public:
    explicit TTBImage(QWidget* parent = nullptr) : TDBImage(parent), TTBClassico(this, this)
    {
        SetFit(TImageFit::ProportionalStretch);
    }
    // Any picture format the platform reads.
    QString GraphicClassName() const { return QStringLiteral("TdxSmartImage"); }
};
