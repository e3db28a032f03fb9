// Tables of RTF read into a document: what the reader says it left out, and the text
// that stays.
#pragma once
#include "platform/ui/rtf/Rtf.h"
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <span>

namespace rtftest {

struct TCasoDescartado
{
    const char* Name;
    QByteArray Rtf;
    QStringList Dropped;
    QString Text;
};

inline void ConfereDescartes(std::span<const TCasoDescartado> casos)
{
    for (const TCasoDescartado& c : casos) {
        SCOPED_TRACE(c.Name);
        QTextDocument d;
        const Rtf::ReadReport r = Rtf::Read(c.Rtf, d);
        EXPECT_EQ(r.Dropped, c.Dropped);
        EXPECT_EQ(d.toPlainText(), c.Text);
    }
}

} // namespace rtftest
