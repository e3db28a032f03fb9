// Date texts, hour texts and day counts; a missing or malformed part of a time text counts as 0.
#include "Framework/functions/FuncoesDatas.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

#include <QStringList>

#include <cmath>

namespace {

// Turns dates and hours into texts and numbers and back, and counts days between dates. Hour texts
// are read by LeHora, which splits them at the colons and carries excess seconds and minutes
// upwards; ArrumaHrString and ConverteHoraFloat build on it, and the day-fraction converters build
// on ArrumaHrString. No function keeps state between calls.
const char* const kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                              "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

struct THora
{
    qint64 h = 0;
    qint64 m = 0;
    qint64 s = 0;
};

// A part that is missing, negative or not a number counts as 0.
qint64 Parte(const QStringList& partes, int i)
{
    if (i >= partes.size())
        return 0;
    qint64 v = 0;
    if (!TryStrToInt64(partes.at(i).trimmed(), v) || v < 0)
        return 0;
    return v;
}

// Seconds are carried before minutes, so a minute gained from them can still overflow into the
// hours: "1:59:90" becomes 2 h, 0 min, 30 s. Hours have no upper limit; parts after the third are
// ignored.
THora LeHora(const QString& texto)
{
    const QStringList partes = texto.split(u':');
    THora t{Parte(partes, 0), Parte(partes, 1), Parte(partes, 2)};
    if (t.s > 59) {
        t.m += t.s / 60;
        t.s %= 60;
    }
    if (t.m > 59) {
        t.h += t.m / 60;
        t.m %= 60;
    }
    return t;
}

QString DoisDigitos(qint64 v)
{
    return v < 10 ? QStringLiteral("0%1").arg(v) : QString::number(v);
}

// The time of day without its milliseconds.
TDateTime SemMilissegundos(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return EncodeTime(h, m, s, 0);
}

} // namespace

// Reads by position, day at 0, month at 3 and year at 6, so the separators can be any character.
// Only the month is checked; day and year are copied as they stand.
QString DATA_EXTENSO(const QString& Texto)
{
    int mes = 0;
    if (!TryStrToInt(Texto.mid(3, 2), mes) || mes < 1 || mes > 12)
        throw EConvertError(QStringLiteral("'%1' não é um número inteiro válido").arg(Texto.mid(3, 2)));
    return Texto.left(2) + QStringLiteral(" de ") + QString::fromUtf8(kMeses[mes - 1]) + QStringLiteral(" de ")
           + Texto.mid(6, 4);
}

QString DataAmericana(TDateTime Data)
{
    return FormatDateTime(QStringLiteral("mm/dd/yyyy"), Data);
}

int UtlDiaMes(TDateTime Data)
{
    int y, m, d;
    DecodeDate(Data, y, m, d);
    return DaysInAMonth(y, m);
}

// The times are dropped before subtracting: 01:00 on one day minus 23:00 on the day before gives
// 1. Negative when Data1 is the earlier date.
int dif(TDateTime Data1, TDateTime Data2)
{
    return static_cast<int>(std::nearbyint(std::trunc(Data1) - std::trunc(Data2)));
}

int s(TDateTime Inicio, TDateTime Fim)
{
    if (Inicio > Fim)
        return 0;
    // The day that lies the span's whole days before 30 December 1899, read as
    // years, months and days of a commercial calendar.
    const qint64 dias = static_cast<qint64>(std::trunc(Fim - Inicio));
    // A span of 365 days lands on 30 December 1898, which gives 1 * 360 + 0 + 0 = 360.
    const QDate d = QDate(1899, 12, 30).addDays(-dias);
    return static_cast<int>((1899 - d.year()) * 360 + (12 - d.month()) * 30 + (30 - d.day()));
}

double DifHoras(TDateTime DataInicial, TDateTime HoraInicial, TDateTime DataFinal, TDateTime HoraFinal,
                int Multiplicador, int Divisor)
{
    const double inicio = std::trunc(DataInicial) + SemMilissegundos(HoraInicial);
    const double fim = std::trunc(DataFinal) + SemMilissegundos(HoraFinal);
    const double horas = (fim - inicio) * 24.0;
    // A factor of 0 counts as 1, which also keeps the division defined. From 08:00 to 17:30 on one
    // day, Multiplicador 60 and Divisor 0 give 9.5 * 60 / 1 = 570.
    const double mult = Multiplicador == 0 ? 1 : Multiplicador;
    const double div = Divisor == 0 ? 1 : Divisor;
    return std::nearbyint(horas * mult / div * 10000.0) / 10000.0;
}

QString ArrumaHrString(const QString& Texto)
{
    const THora t = LeHora(Texto);
    return DoisDigitos(t.h) + u':' + DoisDigitos(t.m) + u':' + DoisDigitos(t.s);
}

double ConverteHoraFloat(const QString& Texto)
{
    const THora t = LeHora(Texto);
    return (t.s / 60.0 + t.m + t.h * 60.0) / 60.0;
}

double HoraStringParaFloat(const QString& Texto)
{
    return ConverteHoraFloat(Texto);
}

QString ConverteFloatTime(double Horas)
{
    if (!std::isfinite(Horas))
        return QStringLiteral("00:00:00");
    const bool negativo = Horas < 0;
    // Round the whole time to seconds once, so a field never shows 60.
    const qint64 total = static_cast<qint64>(std::nearbyint(std::fabs(Horas) * 3600.0));
    const QString r = DoisDigitos(total / 3600) + u':' + DoisDigitos(total / 60 % 60) + u':' + DoisDigitos(total % 60);
    // The sign is left out when the time rounds to zero seconds: -0.0001 h is 0.36 s and gives
    // "00:00:00".
    return negativo && total > 0 ? QStringLiteral("-") + r : r;
}

QString ConverteDataParaHoraMinuto(double Fracao)
{
    const double horas = Fracao * 24.0;
    const qint64 h = static_cast<qint64>(std::trunc(horas));
    // Rounding can give 60 minutes: 0.99999 of a day is 23 h and 59.99 min, so "23:60", which
    // ArrumaHrString turns into "24:00:00".
    const qint64 m = static_cast<qint64>(std::nearbyint((horas - h) * 60.0));
    return ArrumaHrString(QString::number(h) + u':' + QString::number(m));
}

double ConverteHoraMinutoData(const QString& Texto)
{
    // Normalising first leaves three numeric parts, so an empty text gives 0. Seconds count only
    // through what they carry into the minutes.
    const QStringList partes = ArrumaHrString(Texto).split(u':');
    const int h = StrToInt(partes.value(0));
    const int m = StrToInt(partes.value(1));
    return (h + m / 60.0) / 24.0;
}

QString FusoHorarioUF(const QString& UF, bool HorarioVerao)
{
    static const QStringList menos3 = QStringLiteral("PA AP MA TO GO PI CE RN PB PE AL SE BA MG ES RJ SP PR SC RS DF").split(u' ');
    static const QStringList menos4 = QStringLiteral("AM MT MS RO RR").split(u' ');
    const QString uf = UF.trimmed();
    int horas = 4; // what any other text has always got
    if (menos3.contains(uf))
        horas = 3;
    else if (menos4.contains(uf))
        horas = 4;
    else if (uf == QLatin1String("AC"))
        horas = 5;
    if (HorarioVerao)
        --horas;
    return QStringLiteral("-%1:00").arg(horas, 2, 10, QLatin1Char('0'));
}
