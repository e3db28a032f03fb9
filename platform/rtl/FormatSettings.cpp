// The locale conventions' defaults and the process-wide instance; the routines that use
// them live in DateFormat.cpp, DateParse.cpp and NumberFormat.cpp.
#include "platform/rtl/FormatSettings.h"

// Builds the Brazilian Portuguese conventions on top of the member defaults in the header, which
// already supply separators, short formats and currency, and keeps one mutable instance for the
// routines that default to it.
TFormatSettings TFormatSettings::BrazilianPortuguese()
{
    TFormatSettings fs;
    fs.LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.ShortMonthNames = {u"jan"_qs, u"fev"_qs, u"mar"_qs, u"abr"_qs, u"mai"_qs, u"jun"_qs,
                          u"jul"_qs, u"ago"_qs, u"set"_qs, u"out"_qs, u"nov"_qs, u"dez"_qs};
    fs.LongMonthNames = {u"janeiro"_qs, u"fevereiro"_qs, u"março"_qs,    u"abril"_qs,
                         u"maio"_qs,    u"junho"_qs,     u"julho"_qs,    u"agosto"_qs,
                         u"setembro"_qs, u"outubro"_qs,  u"novembro"_qs, u"dezembro"_qs};
    // Sunday comes first, so DayOfWeek's 1 corresponds to index 0.
    fs.ShortDayNames = {u"dom"_qs, u"seg"_qs, u"ter"_qs, u"qua"_qs, u"qui"_qs, u"sex"_qs, u"sáb"_qs};
    fs.LongDayNames = {u"domingo"_qs,      u"segunda-feira"_qs, u"terça-feira"_qs, u"quarta-feira"_qs,
                       u"quinta-feira"_qs, u"sexta-feira"_qs,   u"sábado"_qs};
    return fs;
}

// Built on first use and returned by reference: a change affects later calls that rely on the
// default argument.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = TFormatSettings::BrazilianPortuguese();
    return settings;
}
