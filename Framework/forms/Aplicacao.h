// The set-up every program of the framework runs once its QApplication exists.
#pragma once

class QApplication;
class QString;

// Everything a program needs before its first screen: the translations of the dialogs,
// the application's title on every message box, and a clean end on a stop request.
void IniciaAplicacao(QApplication& app, const QString& titulo);

// The two concerns of the set-up, each in a file of its own.
void InstalaTraducoes(QApplication& app, const QString& titulo);
void InstalaFimLimpo(QApplication& app);

// The clean end's work, without leaving the event loop: running screen scripts stopped,
// unsaved work dropped unasked, every window closed, the connections closed.
void FimLimpo();
