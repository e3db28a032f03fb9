// Rounding on the decimal text of a value (so halves round as they read), percentages and
// finance formulas.
#include "Framework/functions/FuncoesNumeros.h"

#include "platform/rtl/FormatSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Adds one unit to a string of decimal digits.
void IncrementaDigitos(QString& d)
{
    // Carries from the right: "129" becomes "130". When every digit is 9 the loop runs out and a 1
    // goes in front, so "99" becomes "100".
    for (qsizetype i = d.size() - 1; i >= 0; --i) {
        if (d.at(i) != u'9') {
            d[i] = QChar(d.at(i).unicode() + 1);
            return;
        }
        d[i] = u'0';
    }
    d.prepend(u'1');
}

qint64 ParaCentesimosDeMilesimo(double v) // the money value: 4 decimals, exact
{
    // nearbyint absorbs the binary error of the product; a bare cast could lose one unit.
    return static_cast<qint64>(std::nearbyint(v * 10000.0));
}

[[noreturn]] void DivisaoPorZero()
{
    throw EZeroDivide(QStringLiteral("Floating point division by zero"));
}

} // namespace

QString TextoDecimalArredondado(double Valor, int Casas)
{
    // Works on the magnitude and puts the sign back at the end. With 2.675 and 2 decimals the
    // digits are 267500000000000 and manter is 3; the digit at index 3 is 5, so 267 goes up to 268
    // and the text is "2.68".
    const double a = std::fabs(Valor);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", a); // 15 significant digits: d.dddddddddddddde±XX
    QString digitos;
    const char* p = buf;
    // Only digits are collected, so the decimal separator that snprintf writes does not matter.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digitos += QLatin1Char(*p);
    const int expoente = *p == 'e' ? std::atoi(p + 1) : 0;
    const int antesDoPonto = expoente + 1;   // digits before the decimal point
    const int manter = antesDoPonto + Casas; // digits of the mantissa kept

    QString s; // the rounded value is s × 10^-Casas
    // The value is below a tenth of the last unit kept, so it cannot round up: 0.004 with 1
    // decimal has manter -1 and gives 0.
    if (manter < 0) {
        s = QStringLiteral("0");
    } else if (manter >= digitos.size()) {
        s = digitos + QString(manter - digitos.size(), u'0');
    } else {
        const bool sobe = digitos.at(manter) >= u'5';
        s = digitos.left(manter);
        // With manter 0 no digit is kept, but the first one can still round up: 0.05 with 1
        // decimal starts from "0" and becomes "1", that is 0.1.
        if (s.isEmpty())
            s = QStringLiteral("0");
        if (sobe)
            IncrementaDigitos(s);
    }
    while (s.size() > 1 && s.at(0) == u'0')
        s.remove(0, 1);
    // A result of only zeros loses its sign, so -0.001 with 2 decimals reads "0.00".
    bool zero = true;
    for (QChar c : s)
        zero = zero && c == u'0';

    QString texto;
    if (Casas <= 0) {
        // Negative Casas put back the places rounded off: 1250 with -2 keeps "12", rounds to "13"
        // and gives "1300".
        texto = zero ? QStringLiteral("0") : s + QString(-Casas, u'0');
    } else {
        // Leaves at least one digit before the point: "5" with 2 decimals is padded to "005" and
        // reads "0.05".
        if (s.size() <= Casas)
            s = QString(Casas + 1 - s.size(), u'0') + s;
        texto = s.left(s.size() - Casas) + u'.' + s.right(Casas);
    }
    return (Valor < 0 && !zero) ? QStringLiteral("-") + texto : texto;
}

double ArrumaValorReal(double Valor)
{
    const qint64 c = ParaCentesimosDeMilesimo(Valor);
    const qint64 a = c < 0 ? -c : c;
    qint64 q = a / 100;
    const qint64 r = a % 100;
    // A remainder of exactly 50 goes up only from an odd q: 2.675 has q 267 and gives 2.68, while
    // 2.665 has q 266 and stays 2.66.
    if (r > 50 || (r == 50 && (q % 2) == 1))
        ++q;
    return (c < 0 ? -q : q) / 100.0;
}

double ArrumaValorRealtrunc(double Valor)
{
    const qint64 c = ParaCentesimosDeMilesimo(Valor);
    return static_cast<double>(c / 100) / 100.0; // C++ division truncates toward zero
}

double ArredondaCurr(double Valor, int Casas)
{
    // NaN, infinities and Casas outside -15 to 15 give 0 before the text step, which needs a
    // finite value and a small digit count.
    if (!std::isfinite(Valor) || Casas > 15 || Casas < -15)
        return 0;
    const QByteArray t = TextoDecimalArredondado(Valor, Casas).toLatin1();
    const double r = std::strtod(t.constData(), nullptr);
    return r == 0 ? 0.0 : r; // no negative zero
}

qint64 ArredondaPraCima(double Valor)
{
    return static_cast<qint64>(std::ceil(Valor));
}

QString ConverteBase36(const QString& Numero)
{
    qint64 v = 0;
    // The integer reading comes first because large numbers would lose digits in a double. Other
    // numeric texts are cut toward zero, so 35.9 gives "Z".
    if (!TryStrToInt64(Numero.trimmed(), v)) {
        double f = 0;
        if (!TryStrToFloat(Numero, f) || std::fabs(f) >= 9.2e18)
            throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(Numero));
        v = static_cast<qint64>(f);
    }
    static const char digitos[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const bool negativo = v < 0;
    // Negated as unsigned, since the lowest qint64 has no positive counterpart.
    quint64 a = negativo ? quint64(0) - quint64(v) : quint64(v);
    QString r;
    // Runs at least once, so zero gives "0"; 36 gives "10".
    do {
        r.prepend(QLatin1Char(digitos[a % 36]));
        a /= 36;
    } while (a > 0);
    return negativo ? QStringLiteral("-") + r : r;
}

double Percentual(double Valor, double Taxa, bool PorDentro)
{
    // 20% of 100 is 20 this way. With PorDentro the rate applies to the final amount: 100 / 0.8 -
    // 100 = 25.
    if (!PorDentro)
        return Valor * Taxa / 100.0;
    const double divisor = 1.0 - Taxa / 100.0;
    if (divisor == 0)
        DivisaoPorZero();
    return Valor / divisor - Valor;
}

double PercentualInverso(double Base, double Valor)
{
    if (Base == 0)
        return 0;
    return (Valor / Base - 1.0) * 100.0;
}

double PMT(double ValorPresente, double Taxa, double Periodos, bool Antecipado)
{
    if (Periodos == 0)
        DivisaoPorZero();
    // Taxa is a percentage per period. For 1000 at 10 over 2 periods f is 1.21 and the instalment
    // is about 576.19; paid in advance it is divided by 1.1, about 523.81.
    const double i = Taxa / 100.0;
    double parcela;
    if (i == 0) {
        parcela = ValorPresente / Periodos; // the limit of the formula at a zero rate
    } else {
        const double f = std::pow(1.0 + i, Periodos);
        // A rate too small to change 1.0 also ends here, as f - 1.0 would be a zero divisor.
        if (f == 1.0)
            DivisaoPorZero();
        parcela = ValorPresente * i * f / (f - 1.0);
    }
    if (Antecipado) {
        if (1.0 + i == 0)
            DivisaoPorZero();
        parcela /= (1.0 + i);
    }
    return parcela;
}

double ValorPresente(double Valor, double Periodos, double Taxa)
{
    // Discounts with compound interest: 121 due after 2 periods at 10% is worth 100 now.
    const double f = std::pow(1.0 + Taxa / 100.0, Periodos);
    if (f == 0)
        DivisaoPorZero();
    return Valor / f;
}

double TaxaMesPeriodo(double Taxa, double Dias)
{
    // Compounds a monthly rate over Dias, with months of 30 days: 10% over 60 days gives 21%.
    return (std::pow(1.0 + Taxa / 100.0, Dias / 30.0) - 1.0) * 100.0;
}
