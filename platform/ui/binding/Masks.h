// Input masks of the original runtime: edit masks and picture masks, for line edits.
#pragma once
#include <QString>
#include <QValidator>
#include <memory>

// An edit mask ("!99/99/9999;1;_": mask, keep literals, blank character) as a Qt input
// mask, and the value a masked text stands for.
struct TEditMask
{
    QString QtMask;      // for QLineEdit::setInputMask; empty for an empty mask
    bool SaveLiterals = true;
    QChar Blank = u'_';
    QString LiteralMap;  // one char per text position: 'L' literal, '.' input

    static TEditMask Parse(const QString& editMask);
    // The text to store: without literals when they are not kept; empty when nothing
    // was typed.
    QString Value(const QString& displayed) const;
};

// A picture mask: # digit, ? letter, & letter made upper case, ~ letter made lower case,
// @ any character, ! any character made upper case, ;x the literal x, *n<item> n times,
// *<item> any number of times, [..] optional, {a,b} one of; other characters are literals
// and are filled in when the user types on past them.
class TPictureMask
{
public:
    explicit TPictureMask(const QString& mask);
    ~TPictureMask();
    TPictureMask(const TPictureMask&) = delete;
    TPictureMask& operator=(const TPictureMask&) = delete;

    const QString& Mask() const { return mask_; }
    // Acceptable: the text matches (converted and with literals filled into text);
    // Intermediate: it can still become a match; Invalid otherwise.
    QValidator::State Check(QString& text) const;

    struct TNode; // the parsed mask

private:
    QString mask_;
    std::unique_ptr<TNode> root_;
};

// A QValidator over a picture mask.
class TPictureMaskValidator : public QValidator
{
public:
    explicit TPictureMaskValidator(const QString& mask, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    const TPictureMask& Mask() const { return mask_; }

private:
    TPictureMask mask_;
};
