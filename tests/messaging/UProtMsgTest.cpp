// Router message and description texts, identifiers and the router "del" message.
#include "messaging/UProtMsg.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Random.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <thread>

namespace {

// 34 symbols: the ten digits and the letters without W and Y. They stand in ascending character
// order, so comparing two identifiers as strings also compares them symbol by symbol in value.
const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVXZ");

// True for an empty string as well, so the tests check the length separately.
bool OverAlphabet(const QString& id)
{
    return std::all_of(id.begin(), id.end(), [](QChar c) { return kAlphabet.contains(c); });
}

// Passing nullptr takes the test's clock and random source out again, even when an ASSERT returns
// early. Both are shared by the whole process and would otherwise leak into later tests.
struct ClockGuard
{
    ~ClockGuard() { SetClock(nullptr); SetRandomSource(nullptr); }
};

} // namespace

TEST(ProtMsg, CreateResetsEveryField)
{
    TProtMsg m;
    // Dirties one text and one flag first, so that a Create that skipped them would be noticed.
    m.Tipo = "x";
    m.ConfirmacaoEntrega = true;
    m.Create();
    EXPECT_EQ(m.Versao, "1");
    EXPECT_EQ(m.ID.size(), 15);
    EXPECT_FALSE(m.ConfirmacaoEntrega);
    EXPECT_TRUE(m.Tipo.isEmpty());
    // Thirteen bars separate fourteen fields. The flag is the sixth and is written as 0, and the
    // body comes last.
    EXPECT_EQ(m.ToText(), "1|" + m.ID + "||||0||||||||");
}

TEST(ProtMsg, RoundTripKeepsBarsInBody)
{
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = "ORIG";
    m.IDDestino = "ROUTER";
    m.Controle = "S1:2048000";
    m.Tipo = "sys.router";
    m.Acao = "ping";
    m.Parametro1 = "p1";
    m.Parametro5 = "p5";
    // The body is the last field and is taken whole after the thirteenth bar, so its own bars need
    // no escaping, not even the one at its end.
    m.Mensagem = "a|b||c|";
    TProtMsg r;
    r.FromText(m.ToText());
    EXPECT_EQ(r.ToText(), m.ToText());
    EXPECT_EQ(r.Mensagem, "a|b||c|");
    EXPECT_EQ(r.ID, m.ID);
    EXPECT_EQ(r.Parametro5, "p5");
}

TEST(ProtMsg, SixthFieldIsTrueOnlyWhenExactlyOne)
{
    // " 1" and "01" would both be 1 if read as numbers. They must give false, so the field is
    // compared as text.
    const struct { const char* field; bool expected; } cases[] = {
        {"1", true}, {"0", false}, {"True", false}, {"true", false}, {"", false}, {" 1", false}, {"01", false}};
    for (const auto& c : cases) {
        TProtMsg m;
        m.FromText(QStringLiteral("1|ID|O|D|C|%1|T|A|1|2|3|4|5|").arg(QLatin1String(c.field)));
        EXPECT_EQ(m.ConfirmacaoEntrega, c.expected) << c.field;
        EXPECT_TRUE(m.Mensagem.isEmpty());
        // Checks a field after the flag too, to show that an odd flag does not shift the ones
        // behind it.
        EXPECT_EQ(m.Parametro5, "5");
    }
}

TEST(ProtMsg, ShortTextsNeverReadBeyondTheText)
{
    TProtMsg m;
    // An empty text still yields a first field, which is empty and replaces the "1" that the reset
    // puts into Versao.
    m.FromText(QString());
    EXPECT_EQ(m.ID.size(), 15); // the fresh ID stands
    EXPECT_TRUE(m.Versao.isEmpty());

    m.FromText("2|ABC|orig");
    EXPECT_EQ(m.Versao, "2");
    EXPECT_EQ(m.ID, "ABC");
    EXPECT_EQ(m.IDOrigem, "orig");
    EXPECT_TRUE(m.IDDestino.isEmpty());
    EXPECT_TRUE(m.Mensagem.isEmpty());

    // The same object is read again: the ID "ABC" from the previous text must not survive, and a
    // fresh one of 15 symbols takes its place.
    m.FromText("no separators at all");
    EXPECT_EQ(m.Versao, "no separators at all");
    EXPECT_EQ(m.ID.size(), 15);
}

// Every received message is read this way: the fresh ID of the reset is made only when the
// text has no ID field to put in its place.
TEST(ProtMsg, ReadingATextWithAnIdDrawsNoFreshOne)
{
    ClockGuard guard;
    int clockReads = 0, draws = 0;
    // Counts the clock reads. A fresh ID needs the time, so a count of 0 shows that none was made.
    SetClock([&] {
        ++clockReads;
        return EncodeDateTime(2025, 1, 1, 12, 0, 0, 0);
    });
    SetRandomSource([&](uint32_t range) {
        ++draws;
        return range - 1;
    });
    const QString text = QStringLiteral("1|ABC|O|D|SFIM:0|0|texto|aviso||||||x");
    TProtMsg m;
    m.FromText(text);
    EXPECT_EQ(m.ID, "ABC");
    // Reads from a temporary as well, so both a named string and an expiring one are covered.
    m.FromText(QString(text));
    EXPECT_EQ(m.ID, "ABC");
    // One bar is enough to make a second field. That ID is empty but present, so it is kept and
    // not replaced by a fresh one.
    m.FromText(QStringLiteral("|"));
    EXPECT_TRUE(m.ID.isEmpty());
    EXPECT_EQ(clockReads, 0);
    EXPECT_EQ(draws, 0);

    m.FromText(QStringLiteral("no separators at all"));
    EXPECT_EQ(m.ID.size(), 15);
    EXPECT_EQ(clockReads, 1);
}

TEST(ClienteDescricao, RoundTripKeepsTimeEnumAndBooleans)
{
    TProClienteDescricao d;
    d.Create();
    d.Grupo = "ZEQ";
    d.SubGrupo = "WARDEX";
    d.Nome = "ZEQWARDEX";
    d.NomeInstancia = "ZEQWARDEX_1";
    d.ID = "2KNK4G2MC123456";
    d.Versao = "ZEQ Wardex Svc ( v 0.5 )";
    d.RouterID = "LOCAL";
    d.Disponibilidade = -7;
    // The 789 ms are lost in the text, which stops at whole seconds. The time is therefore
    // compared below in its formatted form and not as a number.
    d.DtUltimaMsg = EncodeDateTime(2025, 1, 1, 12, 34, 56, 789);
    d.TipoComunicacao = ctMaiorDisponibilidade;
    d.ConhecerRotaAoReceberMensagem = true;
    d.NomeDeInstanciaUnica = false;

    const QString text = d.ToText();
    // Sixteen bars make seventeen fields.
    EXPECT_EQ(text.count(u'|'), 16);
    EXPECT_TRUE(text.contains("|-7|01/01/2025 12:34:56|ctMaiorDisponibilidade|True|False")) << text.toStdString();

    TProClienteDescricao r;
    r.FromText(text);
    EXPECT_EQ(r.Grupo, "ZEQ");
    EXPECT_EQ(r.Versao, d.Versao);
    EXPECT_EQ(r.RouterID, "LOCAL");
    EXPECT_EQ(r.Disponibilidade, -7);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", r.DtUltimaMsg), "01/01/2025 12:34:56");
    EXPECT_EQ(r.TipoComunicacao, ctMaiorDisponibilidade);
    EXPECT_TRUE(r.ConhecerRotaAoReceberMensagem);
    EXPECT_FALSE(r.NomeDeInstanciaUnica);
}

TEST(ClienteDescricao, ReadsOddValues)
{
    TProClienteDescricao d;
    // Unreadable values fall back instead of failing: "abc" gives 0, a bad date gives 0.0 and an
    // unknown name gives ctApenasPontoAPonto. "TRUE" counts despite its case, and a number other
    // than 0, here 2, is true.
    d.FromText("G|S|N|I|ID|V|D|P|Do|M|E|R|abc|not a date|ctSomethingElse|TRUE|2");
    EXPECT_EQ(d.Disponibilidade, 0);
    EXPECT_EQ(d.DtUltimaMsg, 0.0);
    EXPECT_EQ(d.TipoComunicacao, ctApenasPontoAPonto);
    EXPECT_TRUE(d.ConhecerRotaAoReceberMensagem);
    EXPECT_TRUE(d.NomeDeInstanciaUnica);

    // A date without a time means midnight, and a word other than true, here "yes", is false. The
    // seventeenth field takes the rest of the text, bars included.
    d.FromText("G|S|N|I|ID|V|D|P|Do|M|E|R|50|15/03/2024|ctParaTodos|yes|0|extra|bars");
    EXPECT_EQ(d.Disponibilidade, 50);
    EXPECT_EQ(d.DtUltimaMsg, EncodeDate(2024, 3, 15));
    EXPECT_EQ(d.TipoComunicacao, ctParaTodos);
    EXPECT_FALSE(d.ConhecerRotaAoReceberMensagem);
    EXPECT_FALSE(d.NomeDeInstanciaUnica); // "0|extra|bars" is not a number

    d.FromText("only|three|fields");
    EXPECT_EQ(d.Nome, "fields");
    EXPECT_TRUE(d.NomeInstancia.isEmpty());
    EXPECT_EQ(d.Disponibilidade, 0);
}

TEST(CodigoID, KnownValueAndShape)
{
    ClockGuard guard;
    // Nine symbols come from the time and six are random, so without a fixed random source only
    // the first nine can be compared.
    const QString id = CodigoIDDeData(EncodeDateTime(2025, 1, 1, 12, 0, 0, 0));
    EXPECT_EQ(id.size(), 15);
    EXPECT_TRUE(id.startsWith("2KNK4G2MC")) << id.toStdString();
    EXPECT_TRUE(OverAlphabet(id));

    // The highest draw allowed picks the last symbol of the alphabet, which turns the six random
    // places into ZZZZZZ.
    SetRandomSource([](uint32_t range) { return range - 1; });
    EXPECT_EQ(CodigoIDDeData(EncodeDateTime(2025, 1, 1, 12, 0, 0, 0)), "2KNK4G2MCZZZZZZ");
}

TEST(CodigoID, IdentifiersSortInTimeOrder)
{
    TDateTime t = EncodeDateTime(2017, 3, 1, 0, 0, 0, 0);
    QString previous = CodigoIDDeData(t);
    for (int i = 0; i < 2000; ++i) {
        // The step grows from 1 second at i = 0 to 38 seconds at i = 1 and to 73964 seconds, about
        // 20 hours, at the end. Even the one-second step must change the time part, since the
        // random tail cannot keep the order.
        t += 1.0 / SecsPerDay * (1 + i * 37);
        const QString next = CodigoIDDeData(t);
        ASSERT_EQ(next.size(), 15);
        ASSERT_LT(previous, next) << i;
        previous = next;
    }
}

TEST(CodigoID, EarlyAndNonsenseDatesStillGiveFifteenSymbols)
{
    // Converting 1e300 or NaN directly to an integer is undefined in C++, and negative dates could
    // give a negative symbol index. The length and alphabet must hold for these as well.
    for (TDateTime t : {0.0, -1000.0, 40999.9, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        const QString id = CodigoIDDeData(t);
        EXPECT_EQ(id.size(), 15);
        EXPECT_TRUE(OverAlphabet(id));
    }
}

TEST(CodigoID, NovoCodigoIDUsesTheClockAndIsThreadSafe)
{
    ClockGuard guard;
    SetClock([] { return EncodeDateTime(2025, 1, 1, 12, 0, 0, 0); });
    EXPECT_TRUE(NovoCodigoID().startsWith("2KNK4G2MC"));
    SetClock(nullptr);

    // Each thread fills a list of its own, so the identifier generator is what the threads share.
    // The vector gets its full size first, which keeps the references to its lists valid.
    std::vector<QStringList> perThread(4);
    std::vector<std::thread> threads;
    for (auto& list : perThread)
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i)
                list << NovoCodigoID();
        });
    for (auto& t : threads)
        t.join();
    QSet<QString> all;
    for (const auto& list : perThread)
        for (const auto& id : list) {
            ASSERT_EQ(id.size(), 15);
            all.insert(id);
        }
    // Four threads make 8000 identifiers, so up to 99 duplicates pass. Six symbols out of 34 allow
    // about 1.5 billion tails.
    EXPECT_GT(all.size(), 7900); // six random symbols: collisions are vanishingly rare
}

TEST(MsgDelRouter, BuildsTheRouterDelMessage)
{
    TProtMsg m;
    // The message is parsed back rather than compared as text, because its ID differs on each
    // call.
    m.FromText(MontarMsgDelRouter("SESSION1", "G|S|N|I"));
    EXPECT_EQ(m.Versao, "1");
    EXPECT_EQ(m.ID.size(), 15);
    EXPECT_EQ(m.IDOrigem, "SESSION1");
    EXPECT_EQ(m.IDDestino, "ROUTER");
    EXPECT_EQ(m.Tipo, "sys.router");
    EXPECT_EQ(m.Acao, "del");
    EXPECT_FALSE(m.ConfirmacaoEntrega);
    EXPECT_TRUE(m.Controle.isEmpty());
    EXPECT_EQ(m.Mensagem, "G|S|N|I");
}
