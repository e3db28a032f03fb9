// The sound-alike replacements of the phonetic search, shared by the function's C++ form
// and the statements that create it in the databases.
#pragma once
#include <QString>

struct TTrocaFonetica
{
    const char* De;
    const char* Para;
};

// In this order; each replaces every occurrence.
inline constexpr TTrocaFonetica kTrocasFoneticas[] = {
    {"ch", "x"}, {"k", "c"}, {"ss", "s"}, {"sc", "s"}, {"z", "s"}, {"ç", "s"}, {"ph", "f"}, {"tt", "t"},
    {"rr", "r"}, {"y", "i"}, {"w", "v"},  {"á", "a"}, {"à", "a"}, {"ä", "a"}, {"â", "a"}, {"ã", "a"},
    {"é", "e"},  {"è", "e"}, {"ë", "e"},  {"ê", "e"}, {"í", "i"}, {"ì", "i"}, {"ï", "i"}, {"î", "i"},
    {"ó", "o"},  {"ò", "o"}, {"ö", "o"},  {"õ", "o"}, {"ô", "o"}, {"ú", "u"}, {"ù", "u"}, {"ü", "u"},
    {"û", "u"},  {"n", "m"}, {"-", ""}};

// The replacements as one nested SQL REPLACE over Argumento (an SQL expression).
QString ExpressaoTrocasFoneticas(const QString& Argumento);
