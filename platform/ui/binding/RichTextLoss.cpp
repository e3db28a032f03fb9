#include "platform/ui/binding/RichTextLoss.h"

#include "platform/ui/DialogService.h"

#include <QCoreApplication>

void TellRichTextLoss(const QStringList& dropped)
{
    QStringList what;
    if (dropped.contains(QStringLiteral("object")))
        what << QStringLiteral("objetos");
    if (dropped.contains(QStringLiteral("shp")))
        what << QStringLiteral("desenhos");
    if (what.isEmpty())
        what << QStringLiteral("conteúdo");
    DialogService().ShowSystemMessage(
        ApplicationTitle(),
        QStringLiteral("Este documento contém %1 que não podem ser mostrados aqui. "
                       "Se ele for alterado e gravado, isso será perdido.")
            .arg(what.join(QStringLiteral(" e "))));
}
