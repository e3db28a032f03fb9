// The plain text of an RTF text: groups that hold no text are skipped, escapes decoded.
#include "Framework/functions/TextoRtf.h"

#include "platform/rtl/AnsiCodec.h"

#include <QByteArray>
#include <QList>
#include <QSet>

namespace {

// Groups whose text is not part of the document.
bool DestinoIgnorado(const QString& palavra)
{
    // Names are compared exactly, without the backslash or any number. A match silences the group
    // in which the word stands.
    static const QSet<QString> destinos = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr",
        "headerf", "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
        "pgdsctbl", "mmathPr", "fldinst", "bkmkstart", "bkmkend", "private"};
    return destinos.contains(palavra);
}

} // namespace

// Scans the text once, keeping a stack with one state per open group. A text that does not begin
// with the RTF header is returned unchanged, so plain text may be passed too.
QString RTFParaTexto(const QString& Rtf)
{
    if (!Rtf.startsWith(QLatin1String("{\\rtf")))
        return Rtf;
    struct TEstado { bool Ignora = false; int Uc = 1; };
    QList<TEstado> pilha{TEstado{}};
    QString saida;
    QByteArray bytes; // \'hh bytes waiting to be decoded together
    int pular = 0;    // characters still to skip after \uN
    // Consecutive bytes are decoded together because one character may take several in a
    // multi-byte code page. Every other output flushes them first, which keeps the order of the
    // text.
    auto despeja = [&] {
        if (!bytes.isEmpty()) {
            saida += AnsiToString(bytes);
            bytes.clear();
        }
    };
    auto texto = [&](const QString& t) {
        despeja();
        if (!pilha.last().Ignora)
            saida += t;
    };
    const qsizetype n = Rtf.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Rtf.at(i);
        if (c == u'{') {
            pilha.append(pilha.last());
            ++i;
            pular = 0;
        } else if (c == u'}') {
            despeja();
            // The bottom entry is never removed, so surplus closing braces cannot leave last()
            // without an element.
            if (pilha.size() > 1)
                pilha.removeLast();
            ++i;
            pular = 0;
        } else if (c == u'\r' || c == u'\n') {
            // Raw line breaks only lay out the RTF source; those of the text come from \par, \line
            // or an escaped break.
            ++i;
        } else if (c == u'\\' && i + 1 < n) {
            const QChar d = Rtf.at(i + 1);
            if (d == u'\\' || d == u'{' || d == u'}') {
                if (pular > 0)
                    --pular;
                else
                    texto(QString(d));
                i += 2;
            } else if (d == u'\'') {
                bool ok = false;
                const int b = Rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 4;
                // An escaped byte counts as one fallback character, so while skipping it is
                // dropped instead of decoded.
                if (pular > 0)
                    --pular;
                else if (ok && !pilha.last().Ignora)
                    bytes.append(static_cast<char>(b));
            } else if (d == u'*') {
                pilha.last().Ignora = true;
                i += 2;
            } else if (d == u'~') {
                texto(QString(QChar(0x00A0)));
                i += 2;
            } else if (d == u'_') {
                texto(QString(QChar(0x2011)));
                i += 2;
            } else if (d == u'-') {
                i += 2;
            } else if (d == u'\r' || d == u'\n') {
                texto(QStringLiteral("\r\n"));
                i += 2;
            } else if (d.isLetter()) {
                // Reads a control word as letters, an optional signed number and one delimiting
                // blank. In "\fs24 Hi" the word is "fs", the number 24, and the text goes on at
                // "Hi"; a second blank would be kept as text.
                qsizetype j = i + 1;
                while (j < n && Rtf.at(j).isLetter() && Rtf.at(j).unicode() < 128)
                    ++j;
                const QString palavra = Rtf.mid(i + 1, j - i - 1);
                qsizetype k = j;
                if (k < n && Rtf.at(k) == u'-')
                    ++k;
                while (k < n && Rtf.at(k).isDigit())
                    ++k;
                const QString numero = Rtf.mid(j, k - j);
                const bool temNumero = !numero.isEmpty() && numero != QLatin1String("-");
                const int valor = temNumero ? numero.toInt() : 0;
                if (k < n && Rtf.at(k) == u' ')
                    ++k;
                i = k;
                if (palavra == QLatin1String("par") || palavra == QLatin1String("line"))
                    texto(QStringLiteral("\r\n"));
                else if (palavra == QLatin1String("tab"))
                    texto(QStringLiteral("\t"));
                else if (palavra == QLatin1String("uc"))
                    pilha.last().Uc = temNumero ? valor : 1;
                else if (palavra == QLatin1String("u") && temNumero) {
                    // The number is a signed 16-bit value, so codes above 32767 arrive negative:
                    // -4051 + 65536 = 61485.
                    texto(QString(QChar(static_cast<char16_t>(valor < 0 ? valor + 65536 : valor))));
                    pular = pilha.last().Uc;
                } else if (DestinoIgnorado(palavra))
                    pilha.last().Ignora = true;
            } else {
                i += 2;
            }
        } else {
            if (pular > 0)
                --pular;
            else
                texto(QString(c));
            ++i;
        }
    }
    // Bytes may still be waiting if the text ends without a closing brace.
    despeja();
    // The last paragraph mark ends the text; it adds no empty line.
    if (saida.endsWith(QLatin1String("\r\n")))
        saida.chop(2);
    return saida;
}
