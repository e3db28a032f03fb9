#include "platform/ui/binding/Masks.h"

#include <functional>
#include <vector>

// ---- edit masks ----

TEditMask TEditMask::Parse(const QString& editMask)
{
    TEditMask m;
    if (editMask.isEmpty())
        return m;
    // The last two ";" pieces are the keep-literals flag and the blank character.
    QString body = editMask;
    const QStringList parts = editMask.split(u';');
    if (parts.size() >= 3) {
        body = parts.mid(0, parts.size() - 2).join(u';');
        m.SaveLiterals = parts.at(parts.size() - 2).trimmed() != QLatin1String("0");
        if (!parts.last().isEmpty())
            m.Blank = parts.last().at(0);
    } else if (parts.size() == 2) {
        body = parts.at(0);
        m.SaveLiterals = parts.at(1).trimmed() != QLatin1String("0");
    }
    QString qt;
    QString map;
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;");
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        auto input = [&](QChar q) { qt += q; map += u'.'; };
        switch (c.unicode()) {
        case '!': break; // leading blanks dropped: no Qt counterpart needed
        case '>':
            if (i + 1 < body.size() && body.at(i + 1) == u'<') { qt += u'!'; ++i; }
            else qt += u'>';
            break;
        case '<': qt += u'<'; break;
        case 'L': input(u'A'); break;
        case 'l': input(u'a'); break;
        case 'A': input(u'N'); break;
        case 'a': input(u'n'); break;
        case 'C': input(u'X'); break;
        case 'c': input(u'x'); break;
        case '0': input(u'9'); break;
        case '9': input(u'0'); break;
        case '#': input(u'#'); break;
        case '\\':
            if (i + 1 < body.size()) {
                ++i;
                const QChar lit = body.at(i);
                if (qtSpecial.contains(lit))
                    qt += u'\\';
                qt += lit;
                map += u'L';
            }
            break;
        default:
            if (qtSpecial.contains(c))
                qt += u'\\';
            qt += c;
            map += u'L';
            break;
        }
    }
    m.QtMask = qt + u';' + m.Blank;
    m.LiteralMap = map;
    return m;
}

QString TEditMask::Value(const QString& displayed) const
{
    if (QtMask.isEmpty())
        return displayed;
    QString inputOnly;
    for (int i = 0; i < displayed.size(); ++i) {
        const bool literal = i < LiteralMap.size() && LiteralMap.at(i) == u'L';
        if (!literal && displayed.at(i) != Blank && displayed.at(i) != u' ')
            inputOnly += displayed.at(i);
    }
    if (inputOnly.isEmpty())
        return QString();
    if (!SaveLiterals)
        return inputOnly;
    QString kept = displayed;
    kept.replace(Blank, u' ');
    return kept.trimmed();
}

// ---- picture masks ----

struct TPictureMask::TNode
{
    enum Kind { Seq, Class, Literal, Repeat, Optional, Alternatives } kind = Seq;
    QChar ch;       // Class: the mask character; Literal: the character
    int count = -1; // Repeat: times, -1 for any number
    std::vector<TNode> children;
};

namespace {

struct TParser
{
    const QString& m;
    int i = 0;

    using Node = TPictureMask::TNode;

    Node ParseSeq(QChar stop1, QChar stop2)
    {
        Node seq;
        seq.kind = Node::Seq;
        while (i < m.size() && m.at(i) != stop1 && m.at(i) != stop2)
            seq.children.push_back(ParseItem());
        return seq;
    }

    Node ParseItem()
    {
        Node n;
        const QChar c = m.at(i++);
        switch (c.unicode()) {
        case '#': case '?': case '&': case '~': case '@': case '!':
            n.kind = Node::Class;
            n.ch = c;
            return n;
        case ';':
            n.kind = Node::Literal;
            n.ch = i < m.size() ? m.at(i++) : u';';
            return n;
        case '*': {
            n.kind = Node::Repeat;
            int start = i;
            while (i < m.size() && m.at(i).isDigit())
                ++i;
            n.count = i > start ? m.mid(start, i - start).toInt() : -1;
            if (i < m.size())
                n.children.push_back(ParseItem());
            return n;
        }
        case '[':
            n.kind = Node::Optional;
            n.children.push_back(ParseSeq(u']', u']'));
            if (i < m.size())
                ++i;
            return n;
        case '{':
            n.kind = Node::Alternatives;
            for (;;) {
                n.children.push_back(ParseSeq(u',', u'}'));
                if (i >= m.size())
                    break;
                const QChar end = m.at(i++);
                if (end == u'}')
                    break;
            }
            return n;
        default:
            n.kind = Node::Literal;
            n.ch = c;
            return n;
        }
    }
};

struct TMatcher
{
    using Node = TPictureMask::TNode;
    using Cont = std::function<bool(int pos, const QString& out)>;

    explicit TMatcher(const QString& input) : in(input) {}

    const QString& in;
    bool prefix = false; // the input ran out inside the mask
    QString prefixOut;

    void RanOut(const QString& out)
    {
        if (!prefix) {
            prefix = true;
            prefixOut = out;
        }
    }

    static bool ClassAccepts(QChar cls, QChar c, QChar& result)
    {
        switch (cls.unicode()) {
        case '#': result = c; return c.isDigit();
        case '?': result = c; return c.isLetter();
        case '&': result = c.toUpper(); return c.isLetter();
        case '~': result = c.toLower(); return c.isLetter();
        case '@': result = c; return true;
        case '!': result = c.toUpper(); return true;
        default: return false;
        }
    }

    bool MatchSeq(const std::vector<Node>& seq, size_t k, int pos, const QString& out, const Cont& next)
    {
        if (k == seq.size())
            return next(pos, out);
        return Match(seq[k], pos, out, [&](int p, const QString& o) { return MatchSeq(seq, k + 1, p, o, next); });
    }

    bool Match(const Node& n, int pos, const QString& out, const Cont& next)
    {
        switch (n.kind) {
        case Node::Seq:
            return MatchSeq(n.children, 0, pos, out, next);
        case Node::Class: {
            if (pos >= in.size()) {
                RanOut(out);
                return false;
            }
            QChar r;
            return ClassAccepts(n.ch, in.at(pos), r) && next(pos + 1, out + r);
        }
        case Node::Literal:
            if (pos >= in.size()) {
                RanOut(out);
                return false;
            }
            if (in.at(pos).toCaseFolded() == n.ch.toCaseFolded())
                return next(pos + 1, out + n.ch);
            // Typed on past the literal: it is filled in.
            return next(pos, out + n.ch);
        case Node::Repeat:
            if (n.children.empty())
                return next(pos, out);
            if (n.count >= 0)
                return RepeatN(n.children.front(), n.count, pos, out, next);
            return RepeatAny(n.children.front(), pos, out, next);
        case Node::Optional:
            if (pos >= in.size() && next(pos, out))
                return true;
            return Match(n.children.front(), pos, out, next) || next(pos, out);
        case Node::Alternatives:
            for (const Node& alt : n.children)
                if (Match(alt, pos, out, next))
                    return true;
            return false;
        }
        return false;
    }

    bool RepeatN(const Node& item, int times, int pos, const QString& out, const Cont& next)
    {
        if (times == 0)
            return next(pos, out);
        return Match(item, pos, out, [&](int p, const QString& o) { return RepeatN(item, times - 1, p, o, next); });
    }

    bool RepeatAny(const Node& item, int pos, const QString& out, const Cont& next)
    {
        if (pos < in.size() &&
            Match(item, pos, out, [&](int p, const QString& o) { return p > pos && RepeatAny(item, p, o, next); }))
            return true;
        return next(pos, out);
    }
};

} // namespace

TPictureMask::TPictureMask(const QString& mask) : mask_(mask), root_(std::make_unique<TNode>())
{
    TParser parser{mask};
    *root_ = parser.ParseSeq(QChar(0xFFFF), QChar(0xFFFF));
}

TPictureMask::~TPictureMask() = default;

QValidator::State TPictureMask::Check(QString& text) const
{
    if (mask_.isEmpty())
        return QValidator::Acceptable;
    TMatcher m(text);
    QString matched;
    const bool ok = m.Match(*root_, 0, QString(), [&](int pos, const QString& out) {
        if (pos != text.size())
            return false;
        matched = out;
        return true;
    });
    if (ok) {
        text = matched;
        return QValidator::Acceptable;
    }
    if (m.prefix || text.isEmpty()) {
        if (m.prefix)
            text = m.prefixOut;
        return QValidator::Intermediate;
    }
    return QValidator::Invalid;
}

TPictureMaskValidator::TPictureMaskValidator(const QString& mask, QObject* parent) : QValidator(parent), mask_(mask) {}

QValidator::State TPictureMaskValidator::validate(QString& input, int& pos) const
{
    const int before = input.size();
    const State s = mask_.Check(input);
    if (s != Invalid)
        pos += input.size() - before;
    if (pos > input.size())
        pos = input.size();
    if (pos < 0)
        pos = 0;
    return s;
}
