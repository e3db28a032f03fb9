// Dates, hours and commercial day counts of the function library.
#pragma once
#include "platform/rtl/DateTime.h"

#include <QString>

// Dates written as texts, hours as numbers or "h:m:s" texts, commercial day counts.

// "15 de Julho de 2024" from "15/07/2024"; EConvertError for a month that is no number
// from 1 to 12.
QString DATA_EXTENSO(const QString& Texto);
QString DataAmericana(TDateTime Data); // "mm/dd/yyyy" with the locale's date separator
int UtlDiaMes(TDateTime Data);
int dif(TDateTime Data1, TDateTime Data2);
// Commercial days (months of 30 days, years of 360) from Inicio to Fim; 0 when Inicio
// is after Fim.
int s(TDateTime Inicio, TDateTime Fim);
double DifHoras(TDateTime DataInicial, TDateTime HoraInicial, TDateTime DataFinal, TDateTime HoraFinal,
                int Multiplicador, int Divisor);

QString ArrumaHrString(const QString& Texto);
double ConverteHoraFloat(const QString& Texto);
double HoraStringParaFloat(const QString& Texto);
QString ConverteFloatTime(double Horas);
QString ConverteDataParaHoraMinuto(double Fracao);
double ConverteHoraMinutoData(const QString& Texto);

// Offset from UTC of a state ("-03:00"), one hour more with HorarioVerao: the table
// behind RetornaFusoHorario, which reads HorarioVerao from the company's row. A text
// that is no state gives "-04:00" ("-03:00" with HorarioVerao).
QString FusoHorarioUF(const QString& UF, bool HorarioVerao);
