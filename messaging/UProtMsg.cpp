// The router message and client description texts, and the 15-symbol identifiers. Pure
// functions of their arguments (the identifiers also read the clock and the random source).
#include "messaging/UProtMsg.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Random.h"

#include <QStringEncoder>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The digits and letters without W and Y, 34 in all, which must match kBase. They stand in
// ascending character order, so time parts of equal length sort as text in the order of their
// values.
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXZ";
constexpr int kBase = 34;
constexpr int kIdLength = 15;

// Splits text into `count` fields at the first count-1 separators; the last one is the
// rest. Returns how many fields were found: when separators run out, the remaining
// text is the last field found and the later ones are missing.
int SplitFields(const QString& text, QStringView* out, int count)
{
    // The fields are views into `text`, not copies, so they hold only while it lives unchanged.
    const QStringView all(text);
    qsizetype pos = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype bar = text.indexOf(u'|', pos);
        // "a|b" split for 14 fields gives "a" and "b" and returns 2; an empty text gives one empty
        // field and returns 1.
        if (bar < 0) {
            out[i] = all.mid(pos);
            return i + 1;
        }
        out[i] = all.mid(pos, bar - pos);
        pos = bar + 1;
    }
    // The last field keeps its own bars: "x|y|z" split in two gives "x" and "y|z".
    out[count - 1] = all.mid(pos);
    return count;
}

// Takes the words in any letter case, or a number where anything but zero is true: " 2 " is true,
// while "0.0" and unreadable text are false.
bool ReadBoolText(QStringView s)
{
    if (s.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qint64 n = s.trimmed().toLongLong(&ok);
    if (ok)
        return n != 0;
    const double d = s.trimmed().toDouble(&ok);
    return ok && d != 0.0;
}

// Create, but the fresh ID (a clock read and random symbols) only when the text to be read
// carries no ID field to replace it.
void ResetFor(TProtMsg& m, const QString& text)
{
    // One bar is enough for SplitFields to find a second field, and that field is the ID, even
    // when empty.
    if (text.contains(u'|')) {
        m = TProtMsg();
        m.Versao = QStringLiteral("1");
    } else {
        m.Create();
    }
}

} // namespace

QString ComunicationTypeName(TComunicationType value)
{
    switch (value) {
    case ctParaTodos: return QStringLiteral("ctParaTodos");
    case ctMaiorDisponibilidade: return QStringLiteral("ctMaiorDisponibilidade");
    case ctApenasPontoAPonto: break;
    }
    // A value outside the enumeration also ends here.
    return QStringLiteral("ctApenasPontoAPonto");
}

void TProtMsg::Create()
{
    *this = TProtMsg();
    Versao = QStringLiteral("1");
    ID = NovoCodigoID();
}

TProtMsg TProtMsg::New()
{
    TProtMsg m;
    m.Create();
    return m;
}

QString TProtMsg::ToText() const
{
    // The order of this list is the order on the wire, with the null in sixth place standing for
    // ConfirmacaoEntrega. ToUtf8 and both FromText carry the same list, so a change must be made
    // in all four.
    const QString* parts[] = {&Versao, &ID, &IDOrigem, &IDDestino, &Controle, nullptr, &Tipo, &Acao,
                              &Parametro1, &Parametro2, &Parametro3, &Parametro4, &Parametro5, &Mensagem};
    // 13 separators and the one character of the flag.
    qsizetype size = 14;
    for (const QString* p : parts)
        if (p)
            size += p->size();
    QString r;
    r.reserve(size);
    for (int i = 0; i < 14; ++i) {
        if (i > 0)
            r += u'|';
        if (parts[i])
            r += *parts[i];
        else
            r += ConfirmacaoEntrega ? u'1' : u'0';
    }
    return r;
}

void TProtMsg::ToUtf8(QByteArray& out) const
{
    const QString* parts[] = {&Versao, &ID, &IDOrigem, &IDDestino, &Controle, nullptr, &Tipo, &Acao,
                              &Parametro1, &Parametro2, &Parametro3, &Parametro4, &Parametro5, &Mensagem};
    qsizetype chars = 14;
    for (const QString* p : parts)
        if (p)
            chars += p->size();
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace gives the worst case for that many characters, so the loop can write through
    // `end` without checking for room. The last resize cuts the buffer to what was written.
    out.resize(encoder.requiredSpace(chars));
    char* end = out.data();
    for (int i = 0; i < 14; ++i) {
        if (i > 0)
            *end++ = '|';
        if (parts[i])
            end = encoder.appendToBuffer(end, *parts[i]);
        else
            *end++ = ConfirmacaoEntrega ? '1' : '0';
    }
    out.resize(end - out.constData());
}

void TProtMsg::FromText(QString&& pMensagem)
{
    ResetFor(*this, pMensagem);
    QStringView f[14];
    const int n = SplitFields(pMensagem, f, 14);
    QString* targets[] = {&Versao, &ID, &IDOrigem, &IDDestino, &Controle, nullptr, &Tipo, &Acao,
                          &Parametro1, &Parametro2, &Parametro3, &Parametro4, &Parametro5, &Mensagem};
    // The 13 header fields are copied out first, while the views into pMensagem still hold; the
    // body waits for the move below. Fields the text lacks keep their reset values.
    for (int i = 0; i < std::min(n, 13); ++i) {
        if (targets[i])
            *targets[i] = f[i].toString();
        else
            ConfirmacaoEntrega = f[i] == u"1";
    }
    if (n == 14) {
        // The offset must be taken before the move empties pMensagem. If the headers and their
        // bars fill 60 characters, bodyStart is 60, and removing that many leaves the body alone.
        const qsizetype bodyStart = f[13].data() - pMensagem.constData();
        Mensagem = std::move(pMensagem);
        Mensagem.remove(0, bodyStart);
    }
}

void TProtMsg::FromText(const QString& pMensagem)
{
    // The reset comes before the split, so pMensagem must not be a field of this same record: it
    // would be cleared before being read.
    ResetFor(*this, pMensagem);
    QStringView f[14];
    const int n = SplitFields(pMensagem, f, 14);
    QString* targets[] = {&Versao, &ID, &IDOrigem, &IDDestino, &Controle, nullptr, &Tipo, &Acao,
                          &Parametro1, &Parametro2, &Parametro3, &Parametro4, &Parametro5, &Mensagem};
    for (int i = 0; i < n; ++i) {
        if (targets[i])
            *targets[i] = f[i].toString();
        else
            ConfirmacaoEntrega = f[i] == u"1";
    }
}

void TProClienteDescricao::Create()
{
    *this = TProClienteDescricao();
}

QString TProClienteDescricao::ToText() const
{
    QStringList f;
    f.reserve(17);
    // FromText reads the 17 fields by position, so both must keep this order. The "True" and
    // "False" written here are read back by ReadBoolText.
    f << Grupo << SubGrupo << Nome << NomeInstancia << ID << Versao << Descricao << Propriedades << Dominio
      << Metodos << Eventos << RouterID << QString::number(Disponibilidade) << DateTimeToStr(DtUltimaMsg)
      << ComunicationTypeName(TipoComunicacao)
      << (ConhecerRotaAoReceberMensagem ? QStringLiteral("True") : QStringLiteral("False"))
      << (NomeDeInstanciaUnica ? QStringLiteral("True") : QStringLiteral("False"));
    return f.join(u'|');
}

void TProClienteDescricao::FromText(const QString& pMensagem)
{
    // Resetting first means that a shorter text leaves defaults in the missing fields, not values
    // from an earlier read.
    Create();
    QStringView f[17];
    const int n = SplitFields(pMensagem, f, 17);
    QString* texts[] = {&Grupo, &SubGrupo, &Nome, &NomeInstancia, &ID, &Versao, &Descricao, &Propriedades,
                        &Dominio, &Metodos, &Eventos, &RouterID};
    for (int i = 0; i < n && i < 12; ++i)
        *texts[i] = f[i].toString();
    if (n > 12) {
        bool ok = false;
        // An unreadable number becomes 0, as does an unreadable date below; neither raises an
        // error.
        const int v = f[12].trimmed().toInt(&ok, 10);
        Disponibilidade = ok ? v : 0;
    }
    if (n > 13) {
        TDateTime d = 0;
        DtUltimaMsg = TryStrToDateTime(f[13].toString(), d) ? d : 0;
    }
    if (n > 14) {
        // The names must match exactly; an unknown one is read as ctApenasPontoAPonto.
        if (f[14] == u"ctParaTodos")
            TipoComunicacao = ctParaTodos;
        else if (f[14] == u"ctMaiorDisponibilidade")
            TipoComunicacao = ctMaiorDisponibilidade;
        else
            TipoComunicacao = ctApenasPontoAPonto;
    }
    if (n > 15)
        ConhecerRotaAoReceberMensagem = ReadBoolText(f[15]);
    if (n > 16)
        NomeDeInstanciaUnica = ReadBoolText(f[16]);
}

// The time since day 41000, in billionths of a day (86.4 microseconds), is written in base 34 and
// filled up to 15 symbols with random ones. Identifiers made within the same step therefore differ
// by their random tail alone.
QString CodigoIDDeData(TDateTime pData)
{
    // Before 1 April 2012 (or on a nonsense value) the time part is "0": such identifiers
    // no longer sort by time, but they keep their length and alphabet.
    const double scaled = std::floor((pData - 41000.0) * 1000000000.0);
    qint64 v = 0;
    // A NaN or infinite value leaves v at 0. The upper limit is there because converting a double
    // beyond the qint64 range is undefined.
    if (std::isfinite(scaled) && scaled > 0)
        v = scaled >= 9.2e18 ? std::numeric_limits<qint64>::max() : static_cast<qint64>(scaled);

    QString r;
    r.reserve(kIdLength + 1);
    // Remainders come lowest digit first, so each is put in front: 50 gives "G" (16), then "1",
    // making "1G".
    while (v >= kBase) {
        r.prepend(QLatin1Char(kAlphabet[v % kBase]));
        v /= kBase;
    }
    r.prepend(QLatin1Char(kAlphabet[v]));
    // Even the largest qint64 takes 13 symbols in base 34, so at least two random ones follow.
    while (r.size() < kIdLength)
        r += QLatin1Char(kAlphabet[Random(kBase)]);
    return r;
}

QString NovoCodigoID()
{
    return CodigoIDDeData(Now());
}

QString MontarMsgDelRouter(const QString& pClientID, const QString& pDescricao)
{
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = pClientID;
    m.IDDestino = QStringLiteral("ROUTER");
    m.ConfirmacaoEntrega = false;
    m.Tipo = QStringLiteral("sys.router");
    m.Acao = QStringLiteral("del");
    // As the last field, the description may hold bars of its own; SplitFields leaves them in
    // place.
    m.Mensagem = pDescricao;
    return m.ToText();
}
