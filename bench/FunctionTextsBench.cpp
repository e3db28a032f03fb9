// Text rewrites of the function library on a 1 MB text against QString::replace doing
// the same work.
#include "bench/BenchTiming.h"
#include "Framework/functions/FuncoesTexto.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::MedianMs;

// Times each library rewrite against a QString route to the same kind of result and prints both
// medians with their ratio. Each block in main passes two lambdas to MedianMs, and Compare prints
// what comes back. The result sizes go into this volatile, so the compiler cannot drop the store
// as unused. All blocks but the "aa" one read the same constant text, so the QString side edits a
// copy, made inside the timed lambda. Only the first block also compares the two results.
volatile qsizetype g_sink;

QString Texto1MB()
{
    static const char* const palavras[] = {"ação", "produção", "então", "cliente", "São", "Paulo", "pedido",
                                           "número", "você", "preço", "é", "fácil", "coração", "&", "\"x\"", "Ü"};
    QString s;
    s.reserve(1 << 20);
    for (unsigned i = 0; s.size() < (1 << 20); ++i) {
        // The index depends on i alone, so every run builds the same text: i = 0, 1, 2, 3 gives 0,
        // 7, 14 and 22 % 16 = 6.
        s += QString::fromUtf8(palavras[(i * 7 + i / 3) % std::size(palavras)]);
        s += u' ';
    }
    // The last word or blank can pass the limit. The size counts UTF-16 units, so the text takes
    // about 2 MB in memory.
    s.truncate(1 << 20);
    return s;
}

void Compare(const char* what, double ours, double qt)
{
    // A ratio above 1 means the library is slower: 3 ms against 2 ms prints 1.50.
    std::printf("%-44s %8.2f ms   QString::replace %8.2f ms   ratio %5.2f\n", what, ours, qt, ours / qt);
}

} // namespace

int main()
{
    const QString text = Texto1MB();
    constexpr int runs = 7;

    {
        const QString expected = QString(text).replace(QStringLiteral("ção"), QStringLiteral("cao"));
        // A difference is only reported; the timings still run and the exit code stays 0.
        if (BuscaTroca(text, QStringLiteral("ção"), QStringLiteral("cao")) != expected)
            std::printf("BuscaTroca differs from QString::replace!\n");
        const double ours = MedianMs(runs, [&] { g_sink = BuscaTroca(text, QStringLiteral("ção"), QStringLiteral("cao")).size(); });
        const double qt = MedianMs(runs, [&] { g_sink = QString(text).replace(QStringLiteral("ção"), QStringLiteral("cao")).size(); });
        Compare("BuscaTroca, frequent match (ção->cao)", ours, qt);
    }
    {
        const double ours = MedianMs(runs, [&] { g_sink = BuscaTroca(text, QStringLiteral("Paulo pedido"), QStringLiteral("PP")).size(); });
        const double qt = MedianMs(runs, [&] { g_sink = QString(text).replace(QStringLiteral("Paulo pedido"), QStringLiteral("PP")).size(); });
        Compare("BuscaTroca, rare match", ours, qt);
    }
    {
        const double ours = MedianMs(runs, [&] { g_sink = BuscaTroca(text, QStringLiteral(" "), QString()).size(); });
        const double qt = MedianMs(runs, [&] { g_sink = QString(text).replace(QStringLiteral(" "), QString()).size(); });
        Compare("BuscaTroca, delete every blank", ours, qt);
    }
    {
        // The restart rule at its worst: every replacement combines with what came before.
        const QString runs1 = QString(1 << 20, u'a');
        const double ours = MedianMs(3, [&] { g_sink = BuscaTroca(runs1, QStringLiteral("aa"), QStringLiteral("a")).size(); });
        const double qt = MedianMs(3, [&] {
            QString s = runs1;
            // One replace call does not rescan what it has written, so each pass halves the text:
            // 1,048,576 to 524,288 and so on, 20 passes down to one "a".
            while (s.size() > 1) // the same result reached by repeated one-pass halving
                s.replace(QStringLiteral("aa"), QStringLiteral("a"));
            g_sink = s.size();
        });
        Compare("BuscaTroca, 1M \"a\": aa->a until one left", ours, qt);
    }
    {
        // Paired by position: de.at(i) becomes para.at(i), so para needs a character for every one
        // in de. Each pair costs a full pass over the text.
        static const QString de = QStringLiteral("ÇÁÀÃÂÉÈÊÍÌÓÕÒÔÚÙÛçáàãâéèêíìóõòôúùû");
        static const QString para = QStringLiteral("CAAAAEEEIIOOOOUUUcaaaaeeeiioooouuu");
        const double ours = MedianMs(runs, [&] { g_sink = TiraAcento(text).size(); });
        const double qt = MedianMs(runs, [&] {
            QString s = text;
            for (qsizetype i = 0; i < de.size(); ++i)
                s.replace(de.at(i), para.at(i));
            g_sink = s.size();
        });
        Compare("TiraAcento (accent removal)", ours, qt);
    }
    {
        // The blanks around "&" matter: the pairs before it have already written entities such as
        // "&atilde;", whose own "&" must not be escaped again.
        static const std::pair<const char*, const char*> entidades[] = {
            {"ã", "&atilde;"}, {"ç", "&ccedil;"}, {"é", "&eacute;"}, {"á", "&aacute;"}, {"ú", "&uacute;"},
            {"ê", "&ecirc;"},  {"Ü", "&Uuml;"},   {" & ", " &amp; "}, {"\"", "&quot;"}};
        const double ours = MedianMs(runs, [&] { g_sink = ConverteAcentosParaHTML(text).size(); });
        const double qt = MedianMs(runs, [&] {
            QString s = text;
            for (const auto& [de, para] : entidades) // only the characters this text holds
                s.replace(QString::fromUtf8(de), QString::fromUtf8(para));
            g_sink = s.size();
        });
        Compare("ConverteAcentosParaHTML", ours, qt);
    }
    return 0;
}
