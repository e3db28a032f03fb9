#include "platform/ui/binding/RichTextLoss.h"

#include "platform/ui/DialogService.h"

#include <QCoreApplication>

QString RichTextLossMessage(const QStringList& dropped)
{
    // In the reader's own order of weight: what the user sees first, then what hides in the
    // margins of the page.
    static const std::pair<const char*, const char*> names[] = {
        {"object", "objetos"},
        {"shp", "desenhos"},
        {"field", "campos"},
        {"header", "cabeçalhos ou rodapés"},
        {"footnote", "notas de rodapé"},
        {"annotation", "comentários"},
        {"bookmark", "indicadores"},
        {"index", "entradas de índice"},
        {"nestedtable", "tabelas dentro de tabelas"},
        {"style", "estilos"},
    };
    QStringList what;
    for (const auto& [kind, name] : names)
        if (dropped.contains(QLatin1String(kind)))
            what << QString::fromUtf8(name);
    if (what.isEmpty())
        what << QStringLiteral("partes que não sabe ler");
    const QString list = what.size() == 1 ? what.first()
                                          : what.mid(0, what.size() - 1).join(QStringLiteral(", ")) +
                                                QStringLiteral(" e ") + what.last();
    return QStringLiteral("Este documento tem conteúdo que este editor não mostra: %1. "
                          "Se ele for alterado e gravado, isso será perdido.")
        .arg(list);
}

void TellRichTextLoss(const QStringList& dropped)
{
    DialogService().ShowSystemMessage(ApplicationTitle(), RichTextLossMessage(dropped));
}
