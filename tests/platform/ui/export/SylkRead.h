// Reads back what the SYLK writer wrote: cells by row and column, and their pictures.
#pragma once
#include "platform/rtl/AnsiCodec.h"

#include <QFile>
#include <QStringList>
#include <map>
#include <vector>

namespace sylktest {

// A SYLK file's cells (row, column from 1) with the picture each cell refers to.
struct TSylk
{
    std::vector<QString> Pictures;
    // The key has the row first, so the map is sorted by row and its last entry lies in the last
    // row that has a value.
    std::map<std::pair<int, int>, QString> Values; // strings unquoted; numbers as written
    // An index into Pictures, counted from 0 in the order the P records appear.
    std::map<std::pair<int, int>, int> Picture;
    bool Ends = false;
};

// Fields split at ";" that is not doubled.
inline QStringList Campos(const QString& line)
{
    // Starts with one empty field, so back() is valid at once and an empty line still gives a c[0]
    // to look at.
    QStringList out(QString{});
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == u';') {
            if (i + 1 < line.size() && line[i + 1] == u';') {
                out.back() += u';';
                // Steps over the second half of the pair: "a;;b" is the single field "a;b", while
                // "a;b" is two fields.
                ++i;
            } else {
                out << QString();
            }
        } else {
            out.back() += line[i];
        }
    }
    return out;
}

inline TSylk LerSylk(const QString& path)
{
    QFile f(path);
    TSylk s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QStringList linhas = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
    // The position lives outside the loop because a record may leave out Y or X and then keeps the
    // one last given.
    int y = 0, x = 0;
    for (const QString& linha : linhas) {
        const QStringList c = Campos(linha);
        if (c[0] == u'E')
            s.Ends = true;
        if (c[0] == u'P' && c.size() > 1 && c[1].startsWith(u'P'))
            s.Pictures.push_back(c[1].mid(1));
        if (c[0] != u'C' && c[0] != u'F')
            continue;
        QString valor;
        int picture = -1;
        bool temValor = false;
        for (const QString& campo : c.mid(1)) {
            if (campo.startsWith(u'Y'))
                y = campo.mid(1).toInt();
            else if (campo.startsWith(u'X'))
                x = campo.mid(1).toInt();
            else if (campo.startsWith(u'K')) {
                valor = campo.mid(1);
                temValor = true;
            } else if (campo.startsWith(u'P'))
                picture = campo.mid(1).toInt();
        }
        if (c[0] == u'F' && picture >= 0)
            s.Picture[{y, x}] = picture;
        // A C record without a K field stores nothing, so that cell is simply absent from Values.
        if (c[0] == u'C' && temValor) {
            if (valor.startsWith(u'"')) {
                // Takes off the outer quotes, then halves the doubled ones inside: """aspas"""
                // becomes "aspas" with one quote on either side. After that, escape, space and
                // colon stand for a line break.
                valor = valor.mid(1, valor.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                valor.replace(QStringLiteral("\x1B :"), QStringLiteral("\n"));
            }
            s.Values[{y, x}] = valor;
        }
    }
    return s;
}

} // namespace sylktest
