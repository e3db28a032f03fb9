// Style and skin routines the skinned controls and layouts apply, and the window that holds a control.
#pragma once
#include "platform/ui/Colors.h"

#include <QString>

class QObject;
class QWidget;

// Selects the application's style: "ZEQ" the plain "Windows" style, any other name the
// registered skin of that name; nothing changes with a file "NoSkin.zeq" in the program's
// folder (PastaPrograma; the running program's folder in the one-argument form). Needs a
// QApplication for the style itself; without one only the globals are set.
void AplicaSkin(const QString& Nome);
void AplicaSkin(const QString& Nome, const QString& PastaPrograma);
// Colour Indice (0 to 29) of the named skin's table; 0 otherwise.
TColor CorDoEstilo(const QString& Nome, int Indice);
// With XNomeSkin set: a control with a look-and-feel takes that skin, native style off.
void AplicaSkinControle(QObject* Controle);
// With XNomeSkin set: the edit's style takes that skin, native style off, thick focused border.
void AplicaSkinEdit(QObject* Edit);

// The window that holds the control (the control itself when it is one); null without.
QWidget* RetornaFormDoControle(QWidget* Controle);
