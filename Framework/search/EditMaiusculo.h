// A line edit whose text is upper case however it arrives (typed, pasted, dropped).
#pragma once
#include <QLineEdit>

class TEditCaixaAlta : public QLineEdit
{
public:
    explicit TEditCaixaAlta(QWidget* parent = nullptr) : QLineEdit(parent)
    {
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
            const QString alta = t.toUpper();
            if (alta == t)
                return;
            const int pos = cursorPosition();
            setText(alta);
            setCursorPosition(pos);
        });
    }
};
