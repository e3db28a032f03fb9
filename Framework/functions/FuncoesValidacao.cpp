// Validation of typed dates, tax numbers, postal and state codes; malformed input is False.
#include "Framework/functions/FuncoesValidacao.h"

#include "Framework/functions/FuncoesTexto.h"
#include "Framework/functions/StrUtils.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <dlfcn.h>
#include <iterator>

namespace {

// Checks typed text against date and time layouts, modulo 11 check digits and fixed code tables.
// Dates pass through DataReconstruida, which brings them to one ten-character layout, so the
// comparisons with today can work on fixed positions. Before digits are turned into a number,
// SoDigitos has confirmed that there is at least one character and only 0 to 9, which keeps out
// the signs and blanks toInt would accept. VESTADO, VCGC and VCPF accept an empty text, so a
// mandatory field needs its own test. VerificaIE instead hands the decision to a library loaded
// for that call, and can throw.
bool SoDigitos(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Precondition: i lies inside t and that character is a digit; callers check length and digits
// first, because neither is checked here.
int Dig(QStringView t, qsizetype i)
{
    return t.at(i).unicode() - u'0';
}

// "dd/mm/yyyy" of a date typed with or without separators, empty when it is no date.
QString DataReconstruida(const QString& texto, QChar separador)
{
    // Separators are removed wherever they stand, so only the remaining length picks the layout:
    // "31/12/99" and "311299" both give 31/12/1999. Day and month therefore need both digits.
    QString t = texto;
    t.remove(separador);
    QString dia, mes, ano;
    if (t.size() == 6) {
        dia = t.mid(0, 2);
        mes = t.mid(2, 2);
        ano = QStringLiteral("19") + t.mid(4, 2);
    } else if (t.size() == 8) {
        dia = t.mid(0, 2);
        mes = t.mid(2, 2);
        ano = t.mid(4, 4);
    } else {
        return QString();
    }
    // toInt would accept a sign such as "+1", so each part must be pure digits before the calendar
    // check, which also knows leap years.
    if (!SoDigitos(dia) || !SoDigitos(mes) || !SoDigitos(ano))
        return QString();
    const int a = ano.toInt();
    if (a < 1 || !QDate::isValid(a, mes.toInt(), dia.toInt()))
        return QString();
    return dia + u'/' + mes + u'/' + ano;
}

// Today as zero-padded dd/mm/yyyy, the same layout DataReconstruida returns, so equal positions in
// both texts hold the same part.
QString HojeTexto()
{
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return QStringLiteral("%1/%2/%3").arg(d, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 4, 10, QLatin1Char('0'));
}

// Characters [from, from + count) of the date (1-based) compared with today's.
bool ComparaComHoje(const QString& texto, int from, int count)
{
    // An invalid date comes back empty and must be refused explicitly, before the slices are
    // compared. The separator here is a fixed slash, whereas VDATA uses the one from the format
    // settings.
    const QString data = DataReconstruida(texto, u'/');
    return !data.isEmpty() && data.mid(from - 1, count) == HojeTexto().mid(from - 1, count);
}

// Checks the two-digit field starting at the 0-based position from. mid returns fewer characters
// near the end of the text, so the size test is what refuses a missing or half-typed field.
bool AteLimite(QStringView t, qsizetype from, int limite)
{
    const QStringView part = t.mid(from, 2);
    return part.size() == 2 && SoDigitos(part) && part.toInt() <= limite;
}

// Modulo 11 rule shared by the CNPJ and CPF checks: remainders 0 and 1 give 0, the others 11 minus
// the remainder. A sum of 102 leaves 3 and gives 8.
int DigitoVerificador(int soma)
{
    const int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

// Takes exactly 14 bare digits; punctuation makes it fail. For 11222333000181 the first sum is
// 102, giving 8; the second is 104 + 2 * 8 = 120, which leaves 10 and gives 1, matching the final
// "81".
bool CNPJValido(QStringView t)
{
    if (t.size() != 14 || !SoDigitos(t))
        return false;
    // p1 and p2 run in step over the same twelve digits. The second check digit also covers the
    // first one, whose weight of 2 is added separately once d1 is known.
    static const int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 12; ++i) {
        s1 += p1[i] * Dig(t, i);
        s2 += p2[i] * Dig(t, i);
    }
    const int d1 = DigitoVerificador(s1);
    const int d2 = DigitoVerificador(s2 + 2 * d1);
    return Dig(t, 12) == d1 && Dig(t, 13) == d2;
}

// Same scheme as CNPJValido, with weights falling from 10 and from 11. For 111444777 the sums are
// 162, giving 3, and 198 + 2 * 3 = 204, giving 5, so the number must end in "35".
bool CPFValido(QStringView t)
{
    if (t.size() != 11 || !SoDigitos(t))
        return false;
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 9; ++i) {
        s1 += (10 - i) * Dig(t, i);
        s2 += (11 - i) * Dig(t, i);
    }
    const int d1 = DigitoVerificador(s1);
    const int d2 = DigitoVerificador(s2 + 2 * d1);
    return Dig(t, 9) == d1 && Dig(t, 10) == d2;
}

// Must stay in ascending order, because VerificaCFOP uses a binary search; a code inserted out of
// place could make lookups miss it or its neighbours.
const int kCFOP[] = {
    1101, 1102, 1111, 1113, 1116, 1117, 1118, 1120, 1121, 1122, 1124, 1125, 1126, 1128, 1151, 1152,
    1153, 1154, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1212, 1251, 1252, 1253, 1254,
    1255, 1256, 1257, 1301, 1302, 1303, 1304, 1305, 1306, 1351, 1352, 1353, 1354, 1355, 1356, 1401,
    1403, 1406, 1407, 1408, 1409, 1410, 1411, 1414, 1415, 1451, 1452, 1501, 1503, 1504, 1551, 1552,
    1553, 1554, 1555, 1556, 1557, 1601, 1602, 1603, 1604, 1650, 1651, 1652, 1653, 1658, 1659, 1660,
    1661, 1662, 1663, 1664, 1901, 1902, 1903, 1904, 1905, 1906, 1907, 1908, 1909, 1910, 1911, 1912,
    1913, 1914, 1915, 1916, 1917, 1918, 1919, 1920, 1921, 1922, 1923, 1924, 1925, 1926, 1933, 1949,
    2101, 2102, 2111, 2113, 2116, 2117, 2118, 2120, 2121, 2122, 2124, 2125, 2126, 2128, 2151, 2152,
    2153, 2154, 2201, 2202, 2203, 2204, 2205, 2206, 2207, 2208, 2209, 2212, 2251, 2252, 2253, 2254,
    2255, 2256, 2257, 2301, 2302, 2303, 2304, 2305, 2306, 2351, 2352, 2353, 2354, 2355, 2356, 2401,
    2403, 2406, 2407, 2408, 2409, 2410, 2411, 2414, 2415, 2501, 2503, 2504, 2551, 2552, 2553, 2554,
    2555, 2556, 2557, 2603, 2651, 2652, 2653, 2658, 2659, 2660, 2661, 2662, 2663, 2664, 2901, 2902,
    2903, 2904, 2905, 2906, 2907, 2908, 2909, 2910, 2911, 2912, 2913, 2914, 2915, 2916, 2917, 2918,
    2919, 2920, 2921, 2922, 2923, 2924, 2925, 2933, 2949, 3101, 3102, 3126, 3127, 3128, 3129, 3201,
    3202, 3205, 3206, 3207, 3211, 3212, 3251, 3301, 3351, 3352, 3353, 3354, 3355, 3356, 3503, 3551,
    3553, 3556, 3650, 3651, 3652, 3653, 3930, 3949, 5101, 5102, 5103, 5104, 5105, 5106, 5109, 5110,
    5111, 5112, 5113, 5114, 5115, 5116, 5117, 5118, 5119, 5120, 5122, 5123, 5124, 5125, 5129, 5151,
    5152, 5153, 5155, 5156, 5201, 5202, 5205, 5206, 5207, 5208, 5209, 5210, 5251, 5252, 5253, 5254,
    5255, 5256, 5257, 5258, 5301, 5302, 5303, 5304, 5305, 5306, 5307, 5351, 5352, 5353, 5354, 5355,
    5356, 5357, 5401, 5402, 5403, 5405, 5408, 5409, 5410, 5411, 5412, 5413, 5414, 5415, 5451, 5501,
    5502, 5503, 5551, 5552, 5553, 5554, 5555, 5556, 5557, 5601, 5602, 5603, 5650, 5651, 5652, 5653,
    5654, 5655, 5656, 5657, 5658, 5659, 5660, 5661, 5662, 5663, 5664, 5665, 5666, 5901, 5902, 5903,
    5904, 5905, 5906, 5907, 5908, 5909, 5910, 5911, 5912, 5913, 5914, 5915, 5916, 5917, 5918, 5919,
    5920, 5921, 5922, 5923, 5924, 5925, 5926, 5927, 5928, 5929, 5931, 5932, 5933, 5949, 6101, 6102,
    6103, 6104, 6105, 6106, 6107, 6108, 6109, 6110, 6111, 6112, 6113, 6114, 6115, 6116, 6117, 6118,
    6119, 6120, 6122, 6123, 6124, 6125, 6129, 6151, 6152, 6153, 6155, 6156, 6201, 6202, 6205, 6206,
    6207, 6208, 6209, 6210, 6251, 6252, 6253, 6254, 6255, 6256, 6257, 6258, 6301, 6302, 6303, 6304,
    6305, 6306, 6307, 6351, 6352, 6353, 6354, 6355, 6356, 6357, 6401, 6402, 6403, 6404, 6408, 6409,
    6410, 6411, 6412, 6413, 6414, 6415, 6501, 6502, 6503, 6551, 6552, 6553, 6554, 6555, 6556, 6557,
    6603, 6650, 6651, 6652, 6653, 6654, 6655, 6656, 6657, 6658, 6659, 6660, 6661, 6662, 6663, 6664,
    6665, 6666, 6901, 6902, 6903, 6904, 6905, 6906, 6907, 6908, 6909, 6910, 6911, 6912, 6913, 6914,
    6915, 6916, 6917, 6918, 6919, 6920, 6921, 6922, 6923, 6924, 6925, 6929, 6931, 6932, 6933, 6949,
    7100, 7101, 7102, 7105, 7106, 7127, 7129, 7200, 7201, 7202, 7205, 7206, 7207, 7210, 7211, 7212,
    7250, 7251, 7300, 7301, 7350, 7358, 7501, 7550, 7551, 7553, 7556, 7650, 7651, 7654, 7900, 7930,
    7949,};

} // namespace

bool VDATA(const QString& Texto)
{
    return !DataReconstruida(Texto, FormatSettings().DateSeparator).isEmpty();
}

// Positions 7 to 10 of dd/mm/yyyy are the year; VMES takes 4 and 5 for the month, and VMES_ANO1
// takes 4 to 10 for "mm/yyyy".
bool VANO(const QString& Texto)
{
    return ComparaComHoje(Texto, 7, 4);
}

bool VMES(const QString& Texto)
{
    return ComparaComHoje(Texto, 4, 2);
}

bool VMES_ANO1(const QString& Texto)
{
    return ComparaComHoje(Texto, 4, 7);
}

// A first day is put in front so that the full date check can judge the month: "02/99" becomes
// "0102/99" and is read as 01/02/1999. A four-digit year passes too, through the eight-digit
// layout.
bool VMES_ANO2(const QString& Texto)
{
    return VDATA(QStringLiteral("01") + Texto);
}

bool VH24(const QString& Texto)
{
    const QString t = Trim(Texto);
    // The limit of nine digits keeps toInt from overflowing, which would return 0 and pass as a
    // valid hour. One digit or leading zeros are fine.
    return SoDigitos(t) && t.size() <= 9 && t.toInt() < 24;
}

// Expects hhmm without a separator: "2359" passes, while "23:59" fails because the minutes would
// be read as ":5". Characters after the fourth are not looked at, which lets VHMS24 reuse this
// check and add the seconds at position 4.
bool VHM24(const QString& Texto)
{
    return AteLimite(Texto, 0, 23) && AteLimite(Texto, 2, 59);
}

bool VHMS24(const QString& Texto)
{
    return VHM24(Texto) && AteLimite(Texto, 4, 59);
}

// True means the field is filled. Only an empty text and exactly "0" count as null, so "00" or a
// blank passes.
bool VNULO(const QString& Texto)
{
    return !Texto.isEmpty() && Texto != QLatin1String("0");
}

bool VESTADO(const QString& Texto)
{
    if (Texto.isEmpty())
        return true;
    // Two-letter codes packed without separators. The loop steps by two, so only whole codes
    // match: "PM", which straddles SP and MG, is refused.
    static const QString lista = QStringLiteral("SPMGRJRSSCPRESDFMTMSGOTOBASEALPBPEMARNCEPIPAAMAPFNACRRRO");
    const QString t = UpperCaseAscii(Texto);
    if (t.size() != 2)
        return false;
    for (qsizetype i = 0; i + 1 < lista.size(); i += 2)
        if (QStringView(lista).mid(i, 2) == t)
            return true;
    return false;
}

// An empty number counts as valid here and in VCPF, whereas VerificaCPF_CNPJ refuses it.
bool VCGC(const QString& Texto)
{
    return Texto.isEmpty() || CNPJValido(Texto);
}

bool VCPF(const QString& Texto)
{
    return Texto.isEmpty() || CPFValido(Texto);
}

bool VPIS(const QString& Texto)
{
    // Only the first eleven characters are judged; anything after them is ignored.
    if (Texto.size() < 11 || !SoDigitos(QStringView(Texto).left(11)))
        return false;
    static const int pesos[] = {3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int soma = 0;
    for (int i = 0; i < 10; ++i)
        soma += pesos[i] * Dig(Texto, i);
    // Same remainder rule as DigitoVerificador, with a single check digit. For 1234567890 the sum
    // is 231, which leaves 0, so the eleventh digit must be 0.
    const int r = soma % 11;
    return Dig(Texto, 10) == (r > 1 ? 11 - r : 0);
}

// The length alone selects the rule, so the number must come without punctuation.
bool VerificaCPF_CNPJ(const QString& Texto)
{
    if (Texto.size() == 11)
        return CPFValido(Texto);
    if (Texto.size() == 14)
        return CNPJValido(Texto);
    return false;
}

bool VerificaCEP(const QString& CEP, const QString& UF)
{
    // left(3) of a shorter text returns what there is, so the length needs its own test. The
    // digits are read from the untrimmed text, so a leading blank fails.
    if (CEP.isEmpty() || !SoDigitos(QStringView(CEP).left(3)) || CEP.size() < 3)
        return false;
    // Requires at least eight characters after trimming, whatever the last ones are; both
    // "01310100" and "01310-100" get past this step.
    if (Trim(CEP).mid(5, 3).size() != 3)
        return false;
    const int p = CEP.left(3).toInt();
    struct Faixa
    {
        const char* uf;
        int de, ate;
    };
    // Inclusive ranges of the first three digits: "01310100" gives 13, which lies in SP's 10 to
    // 199. A state may have several rows, as AM does around RR's 693, and rows may overlap, as DF
    // and GO do, so the search must go on until both state and range match.
    static const Faixa faixas[] = {
        {"SP", 10, 199},  {"RJ", 200, 289}, {"ES", 290, 299}, {"MG", 300, 399}, {"BA", 400, 489},
        {"SE", 490, 499}, {"PE", 500, 569}, {"AL", 570, 579}, {"PB", 580, 589}, {"RN", 590, 599},
        {"CE", 600, 639}, {"PI", 640, 649}, {"MA", 650, 659}, {"PA", 660, 688}, {"AP", 689, 689},
        {"AM", 690, 692}, {"AM", 694, 698}, {"RR", 693, 693}, {"AC", 699, 699}, {"DF", 700, 769},
        {"GO", 700, 769}, {"TO", 770, 779}, {"MT", 780, 788}, {"RO", 789, 789}, {"MS", 790, 799},
        {"PR", 800, 879}, {"SC", 880, 899}, {"RS", 900, 999},
    };
    const QString uf = UpperCaseAscii(Trim(UF));
    for (const Faixa& f : faixas)
        if (uf == QLatin1String(f.uf) && p >= f.de && p <= f.ate)
            return true;
    return false;
}

// Exact, case-sensitive match, so lower case and empty texts fail, unlike in VESTADO. The two
// lists also differ: this one has EX, the other has FN.
bool VerificaUF(const QString& Texto)
{
    static const QStringList ufs = QStringLiteral("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO "
                                                  "RR RS SC SE SP TO EX")
                                       .split(u' ');
    return ufs.contains(Texto);
}

bool VerificaCFOP(int CFOP)
{
    return std::binary_search(std::begin(kCFOP), std::end(kCFOP), CFOP);
}

// Looks for the three digits anywhere in the text, so "1902" and "5902" both match whatever their
// first digit.
bool VerificaCFOPRetorno(const QString& Texto)
{
    for (const char* c : {"902", "903", "916", "925"})
        if (Texto.contains(QLatin1String(c)))
            return true;
    return false;
}

bool VerificaCST(const QString& Texto)
{
    // Accepted ahead of the general rule, which would refuse it because "01" is not among the
    // two-digit endings. Otherwise the code is one digit from 0 to 8 plus a listed ending, as in
    // "060".
    if (Texto == QLatin1String("101"))
        return true;
    static const QStringList tributacao = QStringLiteral("00 10 20 30 40 41 50 51 60 70 90").split(u' ');
    return Texto.size() == 3 && Texto.at(0) >= u'0' && Texto.at(0) <= u'8' && tributacao.contains(Texto.mid(1));
}

bool VerificaCSO(const QString& Texto)
{
    static const QStringList codigos = QStringLiteral("101 102 103 201 202 203 300 400 500 900").split(u' ');
    return codigos.contains(Texto);
}

// Saida selects which of two disjoint lists applies, so a code valid in one direction is refused
// in the other.
bool VerificaCST_IPI(bool Saida, const QString& Texto)
{
    static const QStringList saida = QStringLiteral("50 51 52 53 54 55 99").split(u' ');
    static const QStringList entrada = QStringLiteral("00 01 02 03 04 05 49").split(u' ');
    return (Saida ? saida : entrada).contains(Texto);
}

bool VerificaSitTributaria(const QString& Texto)
{
    const QString t = TiraTudo(Texto);
    double taxa = 0;
    // A text that parses as a number is settled here and never reaches the code list. It must be
    // non-zero after rounding to four decimals: 0.0001 passes, 0.00001 does not.
    if (!t.isEmpty() && TryStrToFloat(t, taxa))
        return std::nearbyint(taxa * 10000.0) != 0;
    static const QStringList codigos = QStringLiteral("F I N CANC DESC ISS").split(u' ');
    return codigos.contains(Texto);
}

QString CaminhoBibliotecaIE()
{
    const QString configured = qEnvironmentVariable("ZEQ_INSCE_LIB");
    if (!configured.isEmpty())
        return configured;
    // applicationDirPath needs an application object. Without one, the running executable is
    // resolved through /proc and its last path section is cut off to leave the directory.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return dir + QStringLiteral("/libDllInscE32.so");
}

bool VerificaIE(const QString& IE, const QString& UF, bool Avisar)
{
    using Consiste = int (*)(const char*, const char*);
    const QString caminho = CaminhoBibliotecaIE();
    // Only an absolute path: a bare name would be searched for along the library path.
    void* lib = QFileInfo(caminho).isAbsolute() ? dlopen(QFile::encodeName(caminho).constData(), RTLD_NOW | RTLD_LOCAL)
                                                : nullptr;
    if (!lib)
        throw Exception(QStringLiteral("DllInscE32 não carregada"));
    // Releases the library on every way out, including the exception for a missing entry point. It
    // is created only after the null test, so dlclose always gets a valid handle.
    struct Libera
    {
        void* h;
        ~Libera() { dlclose(h); }
    } libera{lib};
    // dlsym returns an untyped address, so the compiler cannot check that the exported function
    // really has the signature of Consiste.
    const auto consiste = reinterpret_cast<Consiste>(dlsym(lib, "ConsisteInscricaoEstadual"));
    if (!consiste)
        throw Exception(QStringLiteral("Entrypoint Download não encontrado na Dll"));
    // The converted texts are kept in named variables because the library receives raw pointers
    // into them, which must stay valid during the call.
    const QByteArray ie = AnsiFromString(TiraTudo(IE));
    const QByteArray uf = AnsiFromString(UF);
    const int r = consiste(ie.constData(), uf.constData());
    if (r == 0)
        return true;
    if (Avisar) {
        QString texto;
        // Code 1 has its own message; for other non-zero codes VESTADO decides whether the text
        // blames the state or the number.
        if (r == 1)
            texto = QStringLiteral("Inscrição inválida para ") + UF;
        else if (!VESTADO(UF))
            texto = QStringLiteral("UF incorreto ou não informado.");
        else
            texto = QStringLiteral("IE incorreto ou não informado");
        DialogService().ShowSystemMessage(QStringLiteral("Informação"), texto);
    }
    return false;
}
