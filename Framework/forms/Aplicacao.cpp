/*
 * Prepares a program's start: translations and title first, then clean shutdown.
 */
#include "Framework/forms/Aplicacao.h"

#include <QApplication>

void IniciaAplicacao(QApplication& app, const QString& titulo)
{
    InstalaTraducoes(app, titulo);
    InstalaFimLimpo(app);
}
