// Telling the user that a rich-text document was opened without some of what it holds.
#pragma once
#include <QString>
#include <QStringList>

// The message naming each kind of content the reader left out (its report's "object",
// "shp", "field", "header"…), so that a save after an edit loses nothing unannounced.
QString RichTextLossMessage(const QStringList& dropped);
// That message, once, through the dialog service.
void TellRichTextLoss(const QStringList& dropped);
