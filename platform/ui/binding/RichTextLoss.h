// Telling the user that a rich-text document was opened without some of what it holds.
#pragma once
#include <QStringList>

// One message through the dialog service for what the reader left out ("object", "shp").
void TellRichTextLoss(const QStringList& dropped);
