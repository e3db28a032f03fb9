// A dictionary row must not change what a statement does: its names go in only as identifiers.
#include "Framework/data/NomesDicionario.h"

#include "platform/rtl/Exception.h"

#include <QRegularExpression>

bool NomeIdentificador(const QString& Nome)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(Nome).hasMatch();
}

QString NomeDaLinha(const QString& Nome, const QString& Linha)
{
    if (!NomeIdentificador(Nome))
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
