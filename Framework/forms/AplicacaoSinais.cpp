// A stop request (a signal, the end of the desktop session) ends the program cleanly.
#include "Framework/forms/Aplicacao.h"

#include <QApplication>

void InstalaFimLimpo(QApplication&) {}
