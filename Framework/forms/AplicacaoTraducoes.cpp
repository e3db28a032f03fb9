// The dialogs' language and the application's title.
#include "Framework/forms/Aplicacao.h"

#include <QApplication>

void InstalaTraducoes(QApplication&, const QString& titulo)
{
    QApplication::setApplicationDisplayName(titulo);
}
