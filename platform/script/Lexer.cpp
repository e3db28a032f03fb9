// Pascal tokens: case-insensitive keywords, numbers, quoted and #-coded strings, all three comment forms.
#include "platform/script/Lexer.h"

#include <QHash>
#include <cmath>

namespace zeq::script {

namespace {

// Maps spelling to token kind. The keys are lower case because scan() looks a word up by its
// lower-cased text, so a key with a capital in it would not be found. A word absent here becomes a
// plain identifier. The table is built on the first call and then reused.
const QHash<QString, TTokenKind>& keywords()
{
    using K = TTokenKind;
    static const QHash<QString, TTokenKind> k = {
        {"and", K::KwAnd}, {"array", K::KwArray}, {"begin", K::KwBegin}, {"case", K::KwCase},
        {"const", K::KwConst}, {"div", K::KwDiv}, {"do", K::KwDo}, {"downto", K::KwDownto},
        {"else", K::KwElse}, {"end", K::KwEnd}, {"except", K::KwExcept}, {"finally", K::KwFinally},
        {"for", K::KwFor}, {"function", K::KwFunction}, {"if", K::KwIf},
        {"implementation", K::KwImplementation}, {"in", K::KwIn}, {"interface", K::KwInterface},
        {"is", K::KwIs}, {"mod", K::KwMod}, {"nil", K::KwNil}, {"not", K::KwNot}, {"of", K::KwOf},
        {"or", K::KwOr}, {"out", K::KwOut}, {"procedure", K::KwProcedure}, {"program", K::KwProgram},
        {"raise", K::KwRaise}, {"repeat", K::KwRepeat}, {"set", K::KwSet}, {"shl", K::KwShl},
        {"shr", K::KwShr}, {"then", K::KwThen}, {"to", K::KwTo}, {"try", K::KwTry},
        {"type", K::KwType}, {"unit", K::KwUnit}, {"until", K::KwUntil}, {"uses", K::KwUses},
        {"var", K::KwVar}, {"while", K::KwWhile}, {"with", K::KwWith}, {"xor", K::KwXor},
        {"as", K::KwAs}, {"initialization", K::KwInitialization}, {"finalization", K::KwFinalization},
        {"goto", K::KwGoto}, {"label", K::KwLabel}, {"record", K::KwRecord}, {"class", K::KwClass},
        {"external", K::KwExternal},
    };
    return k;
}

// Letters outside ASCII count too, so a name such as ação is one identifier. Digits are limited to
// 0..9 in identPart() and digit().
bool identStart(QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetter()) || (c.unicode() >= 128 && c.isLetter()); }
bool identPart(QChar c) { return identStart(c) || (c >= u'0' && c <= u'9'); }
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }
bool hexDigit(QChar c) { return digit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Walks the source once from front to back. It keeps a reference to the text, not a copy, so the
// source must outlive the scanner.
class TScanner
{
public:
    explicit TScanner(const QString& s) : s_(s) {}

    std::vector<TToken> run()
    {
        // The position is stored after the blanks and before scan() moves on, so a token points at
        // its first character. The loop ends because scan() consumes at least one character or
        // throws. The last token keeps the default kind End and carries the position where the
        // text stops.
        std::vector<TToken> out;
        for (;;) {
            skipBlank();
            TToken t;
            t.line = line_;
            t.col = col();
            if (pos_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            scan(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Past the end it gives a zero character, which matches none of the characters tested for, so
    // lookahead needs no bounds check of its own.
    QChar at(qsizetype i) const { return i < s_.size() ? s_.at(i) : QChar(0); }
    // Counted from 1 in UTF-16 units since the line start; a tab is one column.
    int col() const { return int(pos_ - lineStart_) + 1; }
    [[noreturn]] void fail(const QString& m, int line, int column) const { throw ECompileError{m, line, column}; }

    // The step to use wherever a newline may be crossed, since it keeps line_ and lineStart_
    // right. Code that moves pos_ directly does so over characters known not to be newlines.
    void advance()
    {
        if (s_.at(pos_) == u'\n') {
            ++line_;
            lineStart_ = pos_ + 1;
        }
        ++pos_;
    }

    void skipBlank()
    {
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c.isSpace()) {
                advance();
            } else if (c == u'/' && at(pos_ + 1) == u'/') {
                // Stops in front of the newline and leaves it to advance() on the next turn, so
                // the line count stays right.
                while (pos_ < s_.size() && s_.at(pos_) != u'\n')
                    ++pos_;
            } else if (c == u'{') {
                // The opening position is kept because by the time a missing end is noticed, the
                // current position is the end of the source.
                const int l = line_, k = col();
                while (pos_ < s_.size() && s_.at(pos_) != u'}')
                    advance();
                if (pos_ >= s_.size())
                    fail(QStringLiteral("Unterminated comment"), l, k);
                ++pos_;
            } else if (c == u'(' && at(pos_ + 1) == u'*') {
                const int l = line_, k = col();
                // Both opening characters are skipped first, so the star in "(*)" is not taken as
                // part of the closing mark. Comments of one form do not nest: the first closing
                // mark ends them.
                pos_ += 2;
                while (pos_ < s_.size() && !(s_.at(pos_) == u'*' && at(pos_ + 1) == u')'))
                    advance();
                if (pos_ >= s_.size())
                    fail(QStringLiteral("Unterminated comment"), l, k);
                pos_ += 2;
            } else {
                return;
            }
        }
    }

    void scan(TToken& t)
    {
        const QChar c = s_.at(pos_);
        if (identStart(c)) {
            const qsizetype b = pos_;
            while (pos_ < s_.size() && identPart(s_.at(pos_)))
                ++pos_;
            t.text = s_.mid(b, pos_ - b);
            // Keywords keep their spelling in t.text as well; just the lookup ignores case.
            auto it = keywords().constFind(t.text.toLower());
            t.kind = it == keywords().constEnd() ? TTokenKind::Ident : it.value();
            return;
        }
        // A $ with no hex digit after it is not a number and ends up as an illegal character
        // below.
        if (digit(c) || (c == u'$' && hexDigit(at(pos_ + 1)))) {
            number(t);
            return;
        }
        if (c == u'\'' || c == u'#') {
            string(t);
            return;
        }
        // The first character is consumed before the switch, and a two-character symbol consumes
        // one more. Comments are already gone by now, so a slash or parenthesis here is a real
        // symbol. Errors use t.line and t.col, as pos_ has moved.
        ++pos_;
        const QChar n = at(pos_);
        switch (c.unicode()) {
        case '+': t.kind = TTokenKind::Plus; return;
        case '-': t.kind = TTokenKind::Minus; return;
        case '*': t.kind = TTokenKind::Star; return;
        case '/': t.kind = TTokenKind::Slash; return;
        case '^': t.kind = TTokenKind::Caret; return;
        case '=': t.kind = TTokenKind::Eq; return;
        case '(': t.kind = TTokenKind::LParen; return;
        case ')': t.kind = TTokenKind::RParen; return;
        case '[': t.kind = TTokenKind::LBrack; return;
        case ']': t.kind = TTokenKind::RBrack; return;
        case ',': t.kind = TTokenKind::Comma; return;
        case ';': t.kind = TTokenKind::Semi; return;
        case '@': t.kind = TTokenKind::At; return;
        case '<':
            if (n == u'>') { ++pos_; t.kind = TTokenKind::Ne; }
            else if (n == u'=') { ++pos_; t.kind = TTokenKind::Le; }
            else t.kind = TTokenKind::Lt;
            return;
        case '>':
            if (n == u'=') { ++pos_; t.kind = TTokenKind::Ge; }
            else t.kind = TTokenKind::Gt;
            return;
        case ':':
            if (n == u'=') { ++pos_; t.kind = TTokenKind::Assign; }
            else t.kind = TTokenKind::Colon;
            return;
        case '.':
            if (n == u'.') { ++pos_; t.kind = TTokenKind::DotDot; }
            else t.kind = TTokenKind::Dot;
            return;
        default: fail(QStringLiteral("Illegal character '%1'").arg(c), t.line, t.col);
        }
    }

    void number(TToken& t)
    {
        const qsizetype b = pos_;
        if (s_.at(pos_) == u'$') {
            ++pos_;
            quint64 v = 0;
            while (pos_ < s_.size() && hexDigit(s_.at(pos_))) {
                // If any of the top four bits is set, one more digit would push them out. Sixteen
                // digits therefore fit: $FFFFFFFFFFFFFFFF is accepted and, stored as signed, is
                // -1.
                if (v >> 60)
                    fail(QStringLiteral("Integer constant too large"), t.line, t.col);
                v = v * 16 + QString(s_.at(pos_)).toUInt(nullptr, 16);
                ++pos_;
            }
            t.kind = TTokenKind::Int;
            t.ival = qint64(v);
            return;
        }
        while (pos_ < s_.size() && digit(s_.at(pos_)))
            ++pos_;
        bool real = false;
        // The dot belongs to the number only with a digit behind it. So 1..5 gives 1, the range
        // symbol and 5, and 1.5 gives one real.
        if (at(pos_) == u'.' && digit(at(pos_ + 1))) {
            real = true;
            ++pos_;
            while (pos_ < s_.size() && digit(s_.at(pos_)))
                ++pos_;
        }
        // An e with no digits behind it, signed or not, is left alone and starts the next token.
        // The jump by two covers the e and either the sign or the first digit.
        if ((at(pos_) == u'e' || at(pos_) == u'E')
            && (digit(at(pos_ + 1)) || ((at(pos_ + 1) == u'+' || at(pos_ + 1) == u'-') && digit(at(pos_ + 2))))) {
            real = true;
            pos_ += 2;
            while (pos_ < s_.size() && digit(s_.at(pos_)))
                ++pos_;
        }
        const QString text = s_.mid(b, pos_ - b);
        bool ok = false;
        // A whole number too big for 64 bits falls through and becomes a real: 9223372036854775807
        // stays Int, 9223372036854775808 is Real.
        if (!real) {
            t.ival = text.toLongLong(&ok);
            if (ok) {
                t.kind = TTokenKind::Int;
                return;
            }
        }
        t.rval = text.toDouble(&ok);
        if (!ok || !std::isfinite(t.rval))
            fail(QStringLiteral("Invalid number '%1'").arg(text), t.line, t.col);
        t.kind = TTokenKind::Real;
    }

    // 'abc''d' #13#10 #$0D glued together.
    void string(TToken& t)
    {
        t.kind = TTokenKind::Str;
        // Each turn takes one quoted piece or one character code and appends it to the same token.
        // Anything else, a blank included, ends the literal.
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c == u'\'') {
                ++pos_;
                for (;;) {
                    // A literal may not run over a line end, which is also why pos_ can move here
                    // without advance().
                    if (pos_ >= s_.size() || s_.at(pos_) == u'\n')
                        fail(QStringLiteral("Unterminated string"), t.line, t.col);
                    if (s_.at(pos_) == u'\'') {
                        // Two quotes stand for one inside the text, so '''' is a single quote,
                        // while '' closes at once and is empty.
                        if (at(pos_ + 1) == u'\'') {
                            t.text += u'\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    t.text += s_.at(pos_++);
                }
            } else if (c == u'#') {
                ++pos_;
                uint v = 0;
                bool any = false;
                if (at(pos_) == u'$') {
                    ++pos_;
                    // Reading stops once the value passes 0xFFFF, so v cannot overflow however
                    // many digits follow. The check below then refuses it, along with a # that has
                    // no digits.
                    while (pos_ < s_.size() && hexDigit(s_.at(pos_)) && v <= 0xFFFF) {
                        v = v * 16 + QString(s_.at(pos_++)).toUInt(nullptr, 16);
                        any = true;
                    }
                } else {
                    while (pos_ < s_.size() && digit(s_.at(pos_)) && v <= 0xFFFF) {
                        v = v * 10 + (s_.at(pos_++).unicode() - '0');
                        any = true;
                    }
                }
                if (!any || v > 0xFFFF)
                    fail(QStringLiteral("Invalid character code"), t.line, t.col);
                t.text += QChar(char16_t(v));
            } else {
                return;
            }
        }
    }

    const QString& s_;
    qsizetype pos_ = 0;
    qsizetype lineStart_ = 0;
    int line_ = 1;
};

} // namespace

std::vector<TToken> tokenize(const QString& source)
{
    return TScanner(source).run();
}

QString tokenName(TTokenKind t)
{
    // Indexed by the enum's value, so the order must match TTokenKind exactly: a kind added there
    // needs its name at the same place here. A value past the table gives a null string.
    static const char* const names[] = {
        "end of file", "identifier", "integer", "number", "string",
        "+", "-", "*", "/", "^", "=", "<>", "<", "<=", ">", ">=", ":=", "(", ")", "[", "]", ",", ";", ":", ".", "..", "@",
        "and", "array", "begin", "case", "const", "div", "do", "downto", "else", "end", "except", "finally",
        "for", "function", "if", "implementation", "in", "interface", "is", "mod", "nil", "not", "of", "or",
        "out", "procedure", "program", "raise", "repeat", "set", "shl", "shr", "then", "to", "try", "type",
        "unit", "until", "uses", "var", "while", "with", "xor", "as", "initialization", "finalization",
        "goto", "label", "record", "class", "external"};
    const auto i = size_t(t);
    return i < sizeof(names) / sizeof(names[0]) ? QString::fromLatin1(names[i]) : QString();
}

} // namespace zeq::script
