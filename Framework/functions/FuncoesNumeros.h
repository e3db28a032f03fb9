// Rounding, percentages, base 36 and simple finance.
#pragma once
#include "platform/rtl/Exception.h"

#include <QString>

ZEQ_DECLARE_EXCEPTION(EZeroDivide, Exception)

// Rounding, percentages and simple finance.

// Valor written with '.' and Casas decimals (or rounded to tens, hundreds… for negative
// Casas), rounded half away from zero on its 15-significant-digit decimal form, so
// 2.675, 16.345 and 1.005 round the way they read. Valor must be finite.
QString TextoDecimalArredondado(double Valor, int Casas);

double ArrumaValorReal(double Valor);      // as money, to 2 decimals, halves to even
double ArrumaValorRealtrunc(double Valor); // as money, cut to 2 decimals toward zero
double ArredondaCurr(double Valor, int Casas); // halves away from zero; never raises (0 on error)
qint64 ArredondaPraCima(double Valor);
QString ConverteBase36(const QString& Numero); // EConvertError for a text that is no number
double Percentual(double Valor, double Taxa, bool PorDentro);
double PercentualInverso(double Base, double Valor);
double PMT(double ValorPresente, double Taxa, double Periodos, bool Antecipado);
double ValorPresente(double Valor, double Periodos, double Taxa);
double TaxaMesPeriodo(double Taxa, double Dias);
