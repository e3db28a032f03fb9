// The text routines: extraction, case, padding, splitting, paragraphs and amounts in words.
#include "Framework/functions/FuncoesTexto.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesNumeros.h"
#include "Framework/functions/StrUtils.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/FormatSettings.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

// A one-for-one character map over Latin-1 (every mapped character is below 256).
class TMapaLatin1
{
public:
    // Starts from the identity map, then overwrites one entry per pair, so characters absent from
    // de map to themselves. The two texts must have equal length, since para is read at the same
    // index as de, and characters of de must lie below 256 because the mask keeps only the low
    // byte.
    TMapaLatin1(const QString& de, const QString& para)
    {
        for (int i = 0; i < 256; ++i)
            map_[i] = char16_t(i);
        for (qsizetype i = 0; i < de.size(); ++i)
            map_[de.at(i).unicode() & 0xFF] = para.at(i).unicode();
    }
    QString operator()(const QString& texto) const
    {
        // Works on a copy, and characters from 256 up are left as they are, so the length stays
        // the same.
        QString r = texto;
        for (QChar& c : r)
            if (c.unicode() < 256)
                c = QChar(map_[c.unicode()]);
        return r;
    }

private:
    char16_t map_[256];
};

QString RemoveChars(const QString& texto, const QString& chars)
{
    QString r;
    r.reserve(texto.size());
    // Characters are tested against the set one at a time; the kept ones stay in their order.
    for (QChar c : texto)
        if (!chars.contains(c))
            r += c;
    return r;
}

QString LeftOf(const QString& texto, int n)
{
    // The guard is needed because QString::left returns the whole text for a negative count.
    return n <= 0 ? QString() : texto.left(n);
}

} // namespace

int ASC(const QString& Texto)
{
    // Two UTF-16 units are converted, not one, so that a first character stored as a surrogate
    // pair is not split before its first byte is taken.
    const QByteArray b = AnsiFromString(Texto.left(2));
    return b.isEmpty() ? 0 : static_cast<unsigned char>(b.at(0));
}

int CopyChar(const QString& Texto, int Posicao)
{
    // The range check comes first because Posicao is 1-based and the text is 0-based; only one
    // UTF-16 unit is converted, unlike in ASC.
    if (Posicao < 1 || Posicao > Texto.size())
        return 0;
    const QByteArray b = AnsiFromString(Texto.mid(Posicao - 1, 1));
    return b.isEmpty() ? 0 : static_cast<unsigned char>(b.at(0));
}

QString Left(const QString& Texto, int N)
{
    return LeftOf(Texto, N);
}

QString Right(const QString& Texto, int N)
{
    if (N <= 0)
        return QString();
    return N < Texto.size() ? Texto.right(N) : Texto;
}

QString SubStr(const QString& Texto, int Inicio, int N)
{
    if (N <= 0)
        return QString();
    // Raising Inicio to 1 does not shorten the count: SubStr("ABCDE", -1, 2) gives "AB". A start
    // past the end gives an empty text.
    return Texto.mid(qMax(Inicio, 1) - 1, N);
}

int Len(const QString& Texto)
{
    return static_cast<int>(Texto.size());
}

bool Empty(const QString& Texto)
{
    // Only the space character counts as blank here, so a text holding just a tab or a line break
    // is not empty.
    for (QChar c : Texto)
        if (c != u' ')
            return false;
    return true;
}

bool TextoVazio(const QString& Texto)
{
    return Trim(Texto).isEmpty();
}

int ContaCaracter(const QString& Texto, QChar Caracter)
{
    return static_cast<int>(Texto.count(Caracter));
}

int BuscaDireita(QChar Caracter, const QString& Texto)
{
    // lastIndexOf gives a 0-based index, or -1 when absent, so adding 1 yields both the 1-based
    // position and the 0 for "not found".
    return static_cast<int>(Texto.lastIndexOf(Caracter) + 1);
}

QString Lower(const QString& Texto)
{
    return LowerCaseAscii(Texto);
}

QString Upper(const QString& Texto)
{
    return UpperCaseAscii(Texto);
}

QString Maiusculo(const QString& Texto)
{
    // The locale is fixed to Brazilian Portuguese instead of the user's, so results do not vary by
    // machine. Accented letters change too, which Upper leaves alone.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toUpper(Texto);
}

QString Minusculo(const QString& Texto)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toLower(Texto);
}

QString TiraAcento(const QString& Texto)
{
    // Built once, on the first call. The two literals pair up by position, so a letter added to
    // one needs its counterpart at the same place in the other. Ü and ü are not listed and pass
    // unchanged.
    static const TMapaLatin1 mapa(QStringLiteral("ÇÁÀÃÂÉÈÊÍÌÓÕÒÔÚÙÛçáàãâéèêíìóõòôúùû"),
                                  QStringLiteral("CAAAAEEEIIOOOOUUUcaaaaeeeiioooouuu"));
    return mapa(Texto);
}

QString TiraAcentoAnsi(const QString& Texto)
{
    // This set differs from that of TiraAcento: it covers Ü and ü, but not È, Ì, Ò, Ù or their
    // small forms. ComparaSemAcento depends on it.
    static const TMapaLatin1 mapa(QStringLiteral("àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ"),
                                  QStringLiteral("aaeouaoaeioucuAAEOUAOAEIOUCU"));
    return mapa(Texto);
}

bool ComparaSemAcento(const QString& A, const QString& B)
{
    // Outer blanks, accents and case are removed from both sides before comparing, so " São"
    // equals "SAO".
    return Maiusculo(TiraAcentoAnsi(Trim(A))) == Maiusculo(TiraAcentoAnsi(Trim(B)));
}

QString TiraEnter(const QString& Texto)
{
    // The text is also put in capitals. Each line-break character becomes its own space, so
    // "a\r\nb" gives "A", two spaces and "B".
    QString r = Maiusculo(Texto);
    for (QChar& c : r)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return r;
}

QString Alltrim(const QString& Texto)
{
    return TiraCaracter(Texto, u' ');
}

QString Rtrim(const QString& Texto)
{
    qsizetype e = Texto.size();
    while (e > 0 && Texto.at(e - 1) == u' ')
        --e;
    return Texto.left(e);
}

QString Ltrim(const QString& Texto)
{
    qsizetype b = 0;
    while (b < Texto.size() && Texto.at(b) == u' ')
        ++b;
    return Texto.mid(b);
}

QString tira_espaco(const QString& Texto)
{
    QString r;
    r.reserve(Texto.size());
    // The test looks at what was already written, not at the input, so the first blank of a run is
    // kept. A leading or trailing run therefore leaves one blank.
    for (QChar c : Texto)
        if (!(c == u' ' && r.endsWith(u' ')))
            r += c;
    return r;
}

QString TiraCaracter(const QString& Texto, QChar Caracter)
{
    QString r = Texto;
    r.remove(Caracter);
    return r;
}

QString TiraTudo(const QString& Texto)
{
    // Accents go first, then the listed punctuation, which includes the en dash (U+2013) beside
    // the plain hyphen. Spaces stay: "12.345-6 A" gives "123456 A".
    return RemoveChars(TiraAcento(Texto), QStringLiteral(".,/\\$*-\u2013(){}_%:"));
}

QString TiraAspasEPontoeVirgula(const QString& Texto)
{
    return RemoveChars(Texto, QStringLiteral("\";"));
}

QString TiraLetra(const QString& Texto)
{
    // Tested before the filter, which would otherwise leave nothing of the word. Any letter case
    // is accepted and the capital form returned.
    if (UpperCaseAscii(Texto) == QLatin1String("ISENTO"))
        return QStringLiteral("ISENTO");
    QString r;
    r.reserve(Texto.size());
    // The range 65 to 122 runs from A to z and so also drops the six signs between Z and a, such
    // as [ and _. Accented letters lie above it and are kept.
    for (QChar c : Texto)
        if (c.unicode() < 65 || c.unicode() > 122)
            r += c;
    return r;
}

QString TiraCaracterFloat(const QString& Texto)
{
    QString r;
    r.reserve(Texto.size());
    // Unlike TiraLetra this drops spaces and exactly the ASCII letters: "R$ 1.234,50" gives
    // "$1.234,50".
    for (QChar c : Texto)
        if (c != u' ' && !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            r += c;
    return r;
}

QString TrocaVirgPPto(const QString& Texto)
{
    QString r = Texto;
    // Points already present stay, so "1.234,5" becomes "1.234.5".
    r.replace(u',', u'.');
    return r;
}

namespace {

// Whether tail + troca holds procura (tail is shorter than procura).
bool CombinaComAnterior(QStringView tail, QStringView troca, QStringView procura)
{
    const qsizetype total = tail.size() + troca.size();
    // Reads the two pieces as one text without joining them in memory; indexes below tail.size()
    // fall in tail, the rest in troca.
    const auto at = [&](qsizetype x) { return x < tail.size() ? tail.at(x) : troca.at(x - tail.size()); };
    // When both pieces together are shorter than procura the loop does not run and the answer is
    // False. The bound also keeps k + m inside the joined text.
    for (qsizetype k = 0; k + procura.size() <= total; ++k) {
        qsizetype m = 0;
        while (m < procura.size() && at(k + m) == procura.at(m))
            ++m;
        if (m == procura.size())
            return true;
    }
    return false;
}

// Whether no occurrence of procura can overlap a written troca: troca is not inside
// procura and no end of procura matches the opposite end of troca. A deletion joins
// its neighbours, so only a one-character search is safe then.
bool NuncaCombina(QStringView procura, QStringView troca)
{
    if (troca.isEmpty())
        return procura.size() == 1;
    // A replacement lying inside the search text can be completed by its neighbours: with "abc"
    // replaced by "b", "aabcc" turns into "abc", a new occurrence.
    if (procura.contains(troca))
        return false;
    // Compares ends of each length k. With "ab" replaced by "bc", k = 1 finds the shared "b":
    // "aab" would become "abc", which holds "ab" again, so the single pass is not enough.
    for (qsizetype k = 1; k <= qMin(procura.size(), troca.size()); ++k)
        if (procura.right(k) == troca.left(k) || procura.left(k) == troca.right(k))
            return false;
    return true;
}

} // namespace

// Replacing the earliest occurrence and searching again from the start is the same as
// scanning once while keeping the output free of occurrences: every occurrence has the
// same length, so the one that starts first is the one that ends first. A replacement
// goes back in front of the unread input, so it is scanned (and may combine with what
// is already written). Unchanged stretches of the input are searched in bulk.
QString BuscaTroca(const QString& Texto, const QString& Procura, const QString& Troca)
{
    // An empty search text would match at each position, so the text is returned as it is.
    if (Procura.isEmpty())
        return Texto;
    // When a replacement can never form a new occurrence with its neighbours, the
    // restart rule replaces exactly the occurrences one left-to-right pass finds.
    if (Troca.contains(Procura) || NuncaCombina(Procura, Troca)) {
        QString r = Texto;
        return r.replace(Procura, Troca);
    }
    const qsizetype L = Procura.size();
    const qsizetype n = Texto.size();
    const QStringView texto(Texto);
    QString out;
    out.reserve(n);
    std::vector<QChar> pending; // replacement characters still to scan, last = next
    qsizetype i = 0;            // next unread character of Texto
    qsizetype clean = 0;        // trailing characters of out copied straight from Texto
    qsizetype replacements = 0;
    // Both limits grow with the text, so ordinary work stays below them while an endless rewrite
    // hits one. A text of 10 characters allows 64 * 11 + 4096 = 4800 replacements.
    const qsizetype maxReplacements = 64 * (n + 1) + 4096;
    const qsizetype maxSize = 64 * (n + Troca.size() + 1) + 65536;

    const QChar ultimo = Procura.back();
    // Callers compare the last character with ultimo first, which spares this full comparison for
    // most characters.
    const auto endsWithMatch = [&] { return out.size() >= L && QStringView(out).right(L) == Procura; };
    // Must be called only when out ends with Procura, because it cuts L characters off without
    // checking. It either writes Troca directly or queues it in pending for scanning.
    const auto replaced = [&] {
        out.chop(L);
        clean = 0; // what precedes the cut no longer continues the unread input
        if (++replacements > maxReplacements || out.size() + qsizetype(pending.size()) + Troca.size() > maxSize)
            throw EArgumentException(QStringLiteral("BuscaTroca: a substituição de \"%1\" por \"%2\" não termina")
                                         .arg(Procura, Troca));
        // Most replacements cannot combine with the text before them: write them at once.
        if (pending.empty() && !CombinaComAnterior(QStringView(out).right(L - 1), Troca, Procura)) {
            out += Troca;
            return;
        }
        // Pushed from last to first, since the loop takes from the back: the first character of
        // Troca comes out first.
        for (qsizetype k = Troca.size() - 1; k >= 0; --k)
            pending.push_back(Troca.at(k));
    };

    // Queued replacement characters are consumed before any further input, because they stand in
    // front of it in the text being rewritten.
    while (i < n || !pending.empty()) {
        if (!pending.empty()) {
            const QChar c = pending.back();
            pending.pop_back();
            out += c;
            // This character came from Troca, so the end of out no longer mirrors the characters
            // of Texto before i and the bulk search may not step back over it.
            clean = 0;
            if (c == ultimo && endsWithMatch())
                replaced();
            continue;
        }
        // Stepping back L - 1 characters lets the search find an occurrence that began in text
        // already written. This index is valid only while clean is at least L - 1; the next test
        // deals with the other case.
        qsizetype desde = i - (L - 1); // out ends with the L - 1 characters before i, unchanged
        if (clean < L - 1) {
            // Right after a replacement: when no occurrence can span what is written and
            // what comes next, the input may be searched from i itself.
            if (!CombinaComAnterior(QStringView(out).right(L - 1), texto.mid(i, L - 1), Procura)) {
                desde = i;
            } else {
                // An occurrence may span the written text and the input, so one character is moved
                // at a time until it completes or clean reaches L - 1 again.
                const QChar c = texto.at(i++);
                out += c;
                ++clean;
                if (c == ultimo && endsWithMatch())
                    replaced();
                continue;
            }
        }
        const qsizetype j = texto.indexOf(Procura, desde);
        if (j < 0) {
            // Nothing is queued at this point and no occurrence remains, so the unread rest is
            // copied whole.
            out += texto.mid(i);
            break;
        }
        // The occurrence may start before i, so only its part not yet written is added: with L =
        // 3, i = 5 and j = 3, one character is appended. After that out ends with Procura, as
        // replaced() needs.
        out += texto.mid(i, j + L - i);
        i = j + L;
        replaced();
    }
    return out;
}

QString ArrumaValorExtenso(const QString& Texto)
{
    QString r;
    r.reserve(Texto.size() * 2);
    for (qsizetype i = 0; i < Texto.size(); ++i) {
        // A space is put after an asterisk only when another follows, so "***" becomes "* * *" and
        // the last one gains nothing.
        if (Texto.at(i) == u'*' && i + 1 < Texto.size() && Texto.at(i + 1) == u'*')
            r += QStringLiteral("* ");
        else
            r += Texto.at(i);
    }
    return r;
}

QString ConverteAcentosParaHTML(const QString& Texto)
{
    struct Entidade
    {
        char16_t c;
        const char* nome;
    };
    static const Entidade tabela[] = {
        {u'Á', "Aacute"}, {u'á', "aacute"}, {u'Â', "Acirc"},  {u'â', "acirc"},  {u'À', "Agrave"}, {u'à', "agrave"},
        {u'Å', "Aring"},  {u'å', "aring"},  {u'Ã', "Atilde"}, {u'ã', "atilde"}, {u'Ä', "Auml"},   {u'ä', "auml"},
        {u'Æ', "AElig"},  {u'æ', "aelig"},  {u'É', "Eacute"}, {u'é', "eacute"}, {u'Ê', "Ecirc"},  {u'ê', "ecirc"},
        {u'È', "Egrave"}, {u'è', "egrave"}, {u'Ë', "Euml"},   {u'ë', "euml"},   {u'Ð', "ETH"},    {u'ð', "eth"},
        {u'Í', "Iacute"}, {u'í', "iacute"}, {u'Î', "Icirc"},  {u'î', "icirc"},  {u'Ì', "Igrave"}, {u'ì', "igrave"},
        {u'Ï', "Iuml"},   {u'ï', "iuml"},   {u'Ó', "Oacute"}, {u'ó', "oacute"}, {u'Ô', "Ocirc"},  {u'ô', "ocirc"},
        {u'Ò', "Ograve"}, {u'ò', "ograve"}, {u'Ø', "Oslash"}, {u'ø', "oslash"}, {u'Õ', "Otilde"}, {u'õ', "otilde"},
        {u'Ö', "Ouml"},   {u'ö', "ouml"},   {u'Ú', "Uacute"}, {u'ú', "uacute"}, {u'Û', "Ucirc"},  {u'û', "ucirc"},
        {u'Ù', "Ugrave"}, {u'ù', "ugrave"}, {u'Ü', "Uuml"},   {u'ü', "uuml"},   {u'Ç', "Ccedil"}, {u'ç', "ccedil"},
        {u'Ñ', "Ntilde"}, {u'ñ', "ntilde"}, {u'"', "quot"},   {u'®', "reg"},    {u'©', "copy"},   {u'Ý', "Yacute"},
        {u'ý', "yacute"}, {u'Þ', "THORN"},  {u'þ', "thorn"},  {u'ß', "szlig"},
    };
    // Turns the list into a table indexed by character code, built once. A null entry means the
    // character has no entity. Characters in tabela must stay below 256 to fit the array.
    static const auto porCodigo = [] {
        std::array<const char*, 256> t{};
        for (const Entidade& e : tabela)
            t[e.c] = e.nome;
        return t;
    }();
    // Each entity replaces one character and can neither create nor break a " & ",
    // so one pass over the characters followed by the " & " rule gives the same text
    // as the rules applied one after the other.
    QString r;
    r.reserve(Texto.size() + Texto.size() / 4);
    for (QChar c : Texto) {
        const char* nome = c.unicode() < 256 ? porCodigo[c.unicode()] : nullptr;
        if (nome) {
            r += u'&';
            r += QLatin1String(nome);
            r += u';';
        } else {
            r += c;
        }
    }
    // Only an ampersand with a space on both sides is replaced; "a&b" is kept. BuscaTroca is used
    // because two matches may share a space: in "a & & b" the blank ending the first replacement
    // also opens the second match, which a single pass would miss.
    return BuscaTroca(r, QStringLiteral(" & "), QStringLiteral(" &amp; "));
}

QString Replicate(QChar Caracter, int N)
{
    return N <= 0 ? QString() : QString(N, Caracter);
}

QString Repete(QChar Caracter, int N)
{
    return Replicate(Caracter, N);
}

QString StrZero(double Valor, int Tamanho, int Decimais)
{
    // Infinity and NaN have no digits to pad, so they raise an error before any conversion.
    if (!std::isfinite(Valor))
        throw EConvertError(QStringLiteral("StrZero: valor inválido"));
    QString digits = TextoDecimalArredondado(std::fabs(Valor), qMax(Decimais, 0));
    bool negative = false;
    // The sign is kept only if a nonzero digit survives rounding, so -0.001 with 2 decimals gets
    // no minus.
    if (Valor < 0)
        for (QChar c : digits)
            negative = negative || (c >= u'1' && c <= u'9');
    // The minus takes one place of Tamanho and goes before the zeros: StrZero(-7, 4, 0) pads "7"
    // to "007" and returns "-007". A number longer than Tamanho is not cut.
    const int width = Tamanho - (negative ? 1 : 0);
    if (digits.size() < width)
        digits = QString(width - digits.size(), u'0') + digits;
    return negative ? QStringLiteral("-") + digits : digits;
}

QString d(double Valor, int Tamanho)
{
    QString r = FormatFloat(QStringLiteral("#,##0.00"), Valor);
    // Tamanho is a minimum width: shorter results are aligned right with blanks, longer ones are
    // returned whole.
    if (r.size() < Tamanho)
        r = QString(Tamanho - r.size(), u' ') + r;
    return r;
}

int Centra(const QString& Texto, int Largura)
{
    // In the default rounding mode halves go to the even number: a width of 5 and a text of 2 give
    // 1.5, hence 2, while a width of 3 gives 0.5, hence 0. The result is negative when the text is
    // well over the width.
    return static_cast<int>(std::nearbyint((Largura - static_cast<double>(Texto.size())) / 2.0));
}

QString center(const QString& Texto, int Largura)
{
    const qsizetype k = (Largura - Texto.size()) / 2; // C++ division truncates toward zero
    if (k < 0)
        return Texto;
    // One blank more than the computed margin is written: a text of 4 in a width of 10 gives k = 3
    // and 4 blanks. Nothing is added on the right.
    return QString(k + 1, u' ') + Texto;
}

QString CompletaTexto(const QString& Texto, const QString& Lado, const QString& Preenchimento, int Tamanho,
                      bool Cortar)
{
    // A blank or empty filler becomes one space, which also keeps fill.size() from being zero in
    // the division below.
    const QString fill = Trim(Preenchimento).isEmpty() ? QStringLiteral(" ") : Preenchimento;
    const bool left = UpperCaseAscii(Lado) == QLatin1String("E");
    QString r = Texto;
    if (r.size() < Tamanho) {
        // Rounds up to whole repetitions of the filler: 7 missing characters with a filler of 2
        // give (7 + 2 - 1) / 2 = 4 repetitions, 8 characters. Without Cortar the result may thus
        // exceed Tamanho.
        const qsizetype vezes = (Tamanho - r.size() + fill.size() - 1) / fill.size();
        r = left ? fill.repeated(vezes) + r : r + fill.repeated(vezes);
    }
    // The cut takes characters off the right end, whichever side was filled, and also shortens a
    // text that was too long from the start.
    if (Cortar)
        r = LeftOf(r, Tamanho);
    return r;
}

QString IncrementaString(const QString& Codigo)
{
    if (Trim(Codigo).isEmpty())
        return QStringLiteral("A");
    QString r = Codigo;
    bool carry = true;
    // Walks from the last character to the left. One below "Z" (90) is raised and ends the carry;
    // others turn into "A" and pass it on: "AZ" gives "BA".
    for (qsizetype i = r.size() - 1; i >= 0 && carry; --i) {
        if (r.at(i).unicode() < 90) {
            r[i] = QChar(r.at(i).unicode() + 1);
            carry = false;
        } else {
            r[i] = u'A';
        }
    }
    // The carry is left over only when no character could be raised, so the code grows by one:
    // "ZZ" gives "AAA".
    if (carry)
        r.prepend(u'A');
    return r;
}

QString Espacos(int N)
{
    return Replicate(u' ', N);
}

int SeparaValorStringArray(const QString& Texto, std::vector<QString>& Partes, const QString& Separador)
{
    QString resto = Texto;
    int count = 0;
    // Index 0 exists even for an empty text, so the parts can start at 1.
    if (Partes.empty())
        Partes.resize(1);
    while (!resto.isEmpty()) {
        ++count;
        // An empty separator is never searched for; the whole text then becomes part 1.
        const qsizetype p = Separador.isEmpty() ? -1 : resto.indexOf(Separador);
        QString parte;
        if (p < 0) {
            parte = resto;
            resto.clear();
        } else {
            parte = resto.left(p);
            resto = resto.mid(p + Separador.size());
        }
        // The vector grows when needed but is not shrunk, so entries past the returned count may
        // hold values from an earlier call. Use the count, not the size.
        if (Partes.size() <= size_t(count))
            Partes.resize(size_t(count) + 1);
        Partes[size_t(count)] = parte;
    }
    return count;
}

// Lista is added to, not cleared, and the duplicate test also sees what it held before. The result
// counts the pieces read, including blank ones and skipped duplicates: "a; ;A" without duplicates,
// on an empty list, returns 3 and adds just "A".
int SeparaValorStringTStrings(const QString& Texto, QStringList& Lista, bool PermiteDuplicado)
{
    QString resto = Texto;
    int count = 0;
    while (!Trim(resto).isEmpty()) {
        ++count;
        const qsizetype p = resto.indexOf(u';');
        const QString peca = p < 0 ? resto : resto.left(p);
        const QString item = Maiusculo(Trim(peca));
        if (!item.isEmpty() && (PermiteDuplicado || !Lista.contains(item, Qt::CaseInsensitive)))
            Lista.append(item);
        resto = p < 0 ? QString() : resto.mid(p + 1);
    }
    return count;
}

QStringList SeparaValorPorDelimitador(QChar Delimitador, const QString& Texto)
{
    QStringList partes;
    qsizetype inicio = 0;
    // A delimiter at the very end opens no further part: "a,,b," gives "a", an empty part and "b".
    // An empty text gives an empty list.
    while (inicio < Texto.size()) {
        const qsizetype p = Texto.indexOf(Delimitador, inicio);
        if (p < 0) {
            partes.append(Texto.mid(inicio));
            break;
        }
        partes.append(Texto.mid(inicio, p - inicio));
        inicio = p + 1;
    }
    return partes;
}

QString QuebraTexto(QString& Texto, int Posicao, const QString& Separador)
{
    if (Posicao < 0 || Posicao > Texto.size())
        return QString(); // the position lies past the text: the whole text is the head
    const auto isSep = [&](qsizetype pos1) { // 1-based
        return !Separador.isEmpty() && QStringView(Texto).mid(pos1 - 1).startsWith(Separador);
    };
    // The search starts one past Posicao, so a head of exactly Posicao characters is kept when the
    // separator follows it. In "ABC DEF GHI" with Posicao 5 it walks from 6 to the blank at 4,
    // leaving "ABC" and returning "DEF GHI".
    qsizetype corte = Posicao + 1;
    if (!isSep(corte)) {
        while (corte >= 1 && !isSep(corte))
            --corte;
        // With no separator to the left the cut falls before the character at Posicao: "ABCDEFGH"
        // at 5 splits into "ABCD" and "EFGH".
        if (corte < 1)
            corte = Posicao;
    }
    // Posicao 0 can leave the cut at 0; raising it to 1 keeps the index below valid, and the head
    // becomes empty.
    if (corte < 1)
        corte = 1;
    // The remainder must be copied before Texto is truncated, since both come from the same
    // string.
    const QString resto = Texto.mid(corte - 1);
    Texto.truncate(corte - 1);
    return Trim(resto);
}

bool TextoEstaNaLista(const QString& Texto, const QStringList& Lista)
{
    // Only the searched text is trimmed; the items are compared as stored, with letter case
    // respected.
    const QString t = Trim(Texto);
    for (const QString& item : Lista)
        if (item == t)
            return true;
    return false;
}

// Takes slices of Largura characters, without regard to word limits, and widens their blanks to
// fill the width. The result is one run of exactly Linhas * Largura characters with no line
// breaks.
QString Formata(const QString& Texto, int Linhas, int Largura, QChar Preenchimento)
{
    if (Linhas <= 0 || Largura <= 0)
        return QString();
    QString resultado;
    qsizetype pos = 0;
    for (int linha = 0; linha < Linhas; ++linha) {
        QString l = Rtrim(Texto.mid(pos, Largura));
        // A slice is stretched only if it lacks at most 20 characters, does not end in a point and
        // has a blank to widen. Each round adds up to one space per blank, and rounds repeat until
        // the width is reached.
        while (l.size() < Largura && Largura - l.size() < 21 && !l.endsWith(u'.') && l.contains(u' ')) {
            l.replace(u' ', u'|');
            qsizetype limite = l.size();
            // Works from right to left, one extra space per mark: "ab cd ef" in a width of 10
            // lacks 2, so both gaps are doubled. Moving limite to the last gap keeps it from being
            // widened twice in a round.
            for (qsizetype falta = Largura - l.size(); falta > 0; --falta) {
                const qsizetype j = limite > 0 ? l.lastIndexOf(u'|', limite - 1) : -1;
                if (j < 0)
                    break;
                l.replace(j, 1, QStringLiteral("  "));
                limite = j;
            }
            l.replace(u'|', u' ');
            l = Rtrim(l);
        }
        resultado += l;
        pos += Largura;
    }
    // Widened before multiplying, so the product is not limited to the range of int.
    const qsizetype total = qsizetype(Linhas) * Largura;
    return (Rtrim(resultado) + QString(total, Preenchimento)).left(total);
}

namespace {

int Digito(QChar c)
{
    if (c < u'0' || c > u'9')
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(c));
    return c.unicode() - u'0';
}

// The three digits of a group (a shorter text is read as the number it holds).
void Digitos(const QString& grupo, int& c, int& dz, int& u, int& v)
{
    // The conversion comes first, so a group that is not a number raises an error before its
    // digits are used. v keeps the sign; the digits do not.
    v = StrToInt(grupo);
    if (grupo.size() == 3) {
        c = Digito(grupo.at(0));
        dz = Digito(grupo.at(1));
        u = Digito(grupo.at(2));
    } else {
        // A group of another length is split by arithmetic: "45" gives hundreds 0, tens 4 and
        // units 5.
        const int a = std::abs(v);
        c = a / 100 % 10;
        dz = a / 10 % 10;
        u = a % 10;
    }
}

qint64 InteiroDoValor()
{
    // The three groups are joined as text, so "001", "234" and "567" read as 1234567. Converte
    // needs this whole amount, as one group alone cannot tell whether the amount is zero or one.
    const QString texto = cPosicao1 + cPosicao2 + cPosicao3;
    qint64 v = 0;
    if (!TryStrToInt64(texto, v))
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(texto));
    return v;
}

} // namespace

QString Extcem(const QString& Texto)
{
    static const char* const centenas[] = {"", "Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos",
                                           "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
    static const char* const onzeADezenove[] = {"", "Onze", "Doze", "Treze", "Quatorze", "Quinze",
                                                "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
    static const char* const dezenas[] = {"", "Dez", "Vinte", "Trinta", "Quarenta", "Cinquenta",
                                          "Sessenta", "Setenta", "Oitenta", "Noventa"};
    static const char* const unidades[] = {"", "Um", "Dois", "Tres", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
    int c, dz, u, v;
    Digitos(Texto, c, dz, u, v);
    // Zero and negative groups have no words.
    if (v <= 0)
        return QString();
    if (v == 100)
        return QStringLiteral("CEM");
    QString r;
    if (c > 0)
        r += QLatin1String(centenas[c]) + QLatin1String(dz + u > 0 ? " e " : " ");
    // Eleven to nineteen have words of their own, chosen by the units digit; ten falls to the next
    // branch as "Dez". The words carry extra inner blanks, so a caller wanting single ones must
    // collapse them.
    if (dz == 1 && u > 0) {
        r += QLatin1String("    ") + QLatin1String(onzeADezenove[u]);
    } else if (dz > 0) {
        r += QLatin1String("    ") + QLatin1String(dezenas[dz]);
        if (u > 0)
            r += QLatin1String(" e ");
    }
    // With a tens digit of 1 the units were already spoken above, so nothing may be added for them
    // here.
    if (dz != 1) {
        if (u > 0)
            r += QLatin1String(" ") + QLatin1String(unidades[u]);
        else
            r += QLatin1String("  ");
    }
    r += u' ';
    return r;
}

// Calls must follow the order of Posicao, as each appends to cTexto, and cPosicao1 to cPosicao3
// must be set beforehand. For "234" at Posicao 3 with currency 3 it adds the words for 234
// followed by "REAIS ".
void Converte(const QString& Grupo, int Posicao)
{
    static const char* const unidades[] = {"", "UM ", "DOIS ", " TRES ", " QUATRO ", " CINCO ",
                                           " SEIS ", " SETE ", " OITO ", " NOVE "};
    static const char* const dezADezenove[] = {"DEZ ", "ONZE ", " DOZE ", "TREZE ", "QUATORZE ",
                                               "QUINZE ", "DEZESSEIS ", "DEZESSETE ", "DEZOITO ", "DEZENOVE "};
    static const char* const dezenas[] = {"", "", "VINTE ", "TRINTA ", "QUARENTA ", "CINQUENTA ",
                                          "SESSENTA ", "SETENTA ", "OITENTA ", "NOVENTA "};
    static const char* const centenas[] = {"", "CENTO ", "DUZENTOS ", "TREZENTOS ", "QUATROCENTOS ",
                                           "QUINHENTOS ", "SEISCENTOS ", "SETECENTOS ", "OITOCENTOS ", "NOVECENTOS "};
    static const char* const singular[] = {"", "CRUZEIRO ", "DOLAR ", "REAL "};
    static const char* const plural[] = {"", "CRUZEIROS ", "DOLARES ", "REAIS "};
    // Index 0 holds empty names, so a currency type above 3 writes the number without a currency.
    const int moeda = cTipoMoeda <= 3 ? cTipoMoeda : 0;

    int c, dz, u, v;
    Digitos(Grupo, c, dz, u, v);
    if (v == 0) {
        // A whole amount whose units group is zero still names its currency:
        // "UM MIL REAIS", "UM MILHAO DE REAIS".
        if (Posicao == 3 && moeda != 0 && InteiroDoValor() != 0) {
            if (StrToIntDef(cPosicao2, 0) == 0)
                cTexto += QLatin1String("DE ");
            cTexto += QLatin1String(plural[moeda]);
        }
        return;
    }
    // The joining word is written only when there is a whole part, so cents alone do not start
    // with it.
    if (Posicao == 4 && InteiroDoValor() != 0)
        cTexto += QLatin1String(" E ");
    // Exactly 100 is "CEM"; from 101 on the hundreds word is "CENTO".
    if (c != 0)
        cTexto += v == 100 ? QStringLiteral("CEM ") : QLatin1String(centenas[c]);
    const bool teen = dz == 1;
    if (teen)
        cTexto += (c != 0 ? QStringLiteral("E ") : QString()) + QLatin1String(dezADezenove[u]);
    if (dz >= 2) {
        if (c != 0) {
            cTexto += QStringLiteral("E ") + QLatin1String(dezenas[dz]);
        } else {
            // Trimming first and then adding one blank avoids a double space after the previous
            // group. When cTexto is empty it leaves a leading blank.
            cTexto = Trim(cTexto);
            cTexto += QStringLiteral(" ") + QLatin1String(dezenas[dz]);
        }
    }
    if (u != 0 && !teen) {
        if (c != 0 || dz != 0) {
            cTexto += QStringLiteral("E ") + QLatin1String(unidades[u]);
        } else {
            cTexto = Trim(cTexto);
            cTexto += QStringLiteral(" ") + QLatin1String(unidades[u]);
        }
    }
    switch (Posicao) {
    case 1: cTexto += v == 1 ? QStringLiteral("MILHAO ") : QStringLiteral("MILHOES "); break;
    case 2: cTexto += QStringLiteral("MIL "); break;
    // The singular depends on the whole amount, not on this group: 1001 has a units group of 1 but
    // still takes the plural.
    case 3: cTexto += QLatin1String(InteiroDoValor() == 1 ? singular[moeda] : plural[moeda]); break;
    case 4: cTexto += v == 1 ? QStringLiteral("CENTAVO") : QStringLiteral("CENTAVOS"); break;
    default: break;
    }
}

Variant IIfVariant(bool Condicao, const Variant& SeVerdadeiro, const Variant& SeFalso)
{
    // Both values are evaluated by the caller before the choice, so neither argument may rely on
    // Condicao to be valid.
    return Condicao ? SeVerdadeiro : SeFalso;
}
