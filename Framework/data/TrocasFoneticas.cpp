/*
 * Folds the replacement pairs into one nested SQL expression; the first pair ends up innermost, so
 * "ch" is replaced before "k".
 */
#include "Framework/data/TrocasFoneticas.h"

#include "platform/sql/SqlDialect.h"

QString ExpressaoTrocasFoneticas(const QString& Argumento)
{
    QString expr = Argumento;
    for (const TTrocaFonetica& t : kTrocasFoneticas)
        expr = QStringLiteral("REPLACE(%1, %2, %3)")
                   .arg(expr, TSqlDialect::QuotedString(QString::fromUtf8(t.De)),
                        TSqlDialect::QuotedString(QString::fromUtf8(t.Para)));
    return expr;
}
