// The plain text of an RTF text.
#pragma once
#include <QString>

// The plain text of an RTF text; a text that is not RTF comes back as it is.
QString RTFParaTexto(const QString& Rtf);
