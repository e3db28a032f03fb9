#pragma once
// Edit masks as the dictionary writes them ("!99/99/0000;1;_") for Qt line edits.
#include <QString>

struct TGridEditMask
{
    QString InputMask;        // for QLineEdit::setInputMask, blank char included
    bool SaveLiterals = true; // whether the stored text keeps the mask's literal characters
};

// Mask characters: 0 digit, 9 optional digit, # optional digit or sign, L/l letter,
// A/a letter or digit, C/c any character (upper case: required), > upper case, < lower
// case, <> neither, \ the next character literally, ! and blanks as written; after ";"
// the save-literals flag (0 or 1) and the blank character.
TGridEditMask ParseEditMask(const QString& mask);
// The text as stored: without the literal characters when the mask says so, and empty
// when nothing was typed.
QString MaskedValue(const QString& mask, const QString& displayed);
