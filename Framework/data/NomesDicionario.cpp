// A dictionary row must not change what a statement does: its names go in only as identifiers.
#include "Framework/data/NomesDicionario.h"

#include "Framework/controls/FiltroSql.h"
#include "platform/rtl/Exception.h"

QString NomeDaLinha(const QString& Nome, const QString& Linha)
{
    if (!FiltroSql::NomeSeguro(Nome))
        throw EArgumentException(QString::fromUtf8("Nome inválido no dicionário (%1): \"%2\"").arg(Linha, Nome));
    return Nome;
}

QString TamanhoDaLinha(const QString& Tamanho, const QString& Linha)
{
    for (const QChar c : Tamanho)
        if (c < u'0' || c > u'9')
            throw EArgumentException(QString::fromUtf8("Tamanho inválido no dicionário (%1): \"%2\"").arg(Linha, Tamanho));
    return Tamanho;
}
