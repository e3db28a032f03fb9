// Message text of a 2,048,000-byte body against a plain std::string split of the same
// text, and the dataset transport of a 10,000-row, 8-column table.
#include "bench/BenchTiming.h"
#include "messaging/UProtMsg.h"
#include "platform/dataset/DataSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {


// Times four operations on the message text (ToText, FromText, a plain join, a plain split), then
// a dataset's trip to transport text and back. SecondsMedian times each step and turns the median
// into seconds, and each timed body leaves a size in g_sink or its text in a variable. The inputs
// are built once outside the timed bodies, so only the conversions count. ConvertToString has to
// run first, because its last text is what ConvertFromString reads.
template <class F>
double SecondsMedian(int runs, F&& f)
{
    return bench::MedianMs(runs, std::forward<F>(f)) / 1000.0;
}

volatile size_t g_sink;

// Cuts at the first 13 bars and leaves the rest whole, so later bars stay inside the 14th piece.
// The text must hold at least 13 bars: without one, find gives npos, and npos + 1 wraps to 0,
// which restarts the search at the front.
std::vector<std::string> PlainSplit(const std::string& s)
{
    std::vector<std::string> out;
    size_t pos = 0;
    for (int i = 0; i < 13; ++i) {
        const size_t bar = s.find('|', pos);
        out.emplace_back(s, pos, bar - pos);
        pos = bar + 1;
    }
    out.emplace_back(s, pos);
    return out;
}

} // namespace

int main()
{
    constexpr int kBody = 2048000;
    TProtMsg m = TProtMsg::New();
    m.IDOrigem = "ORIGEM";
    m.IDDestino = "DESTINO";
    m.Controle = "S1:2048000";
    m.Tipo = "arquivo";
    m.Acao = "b.event";
    m.Mensagem = QString(kBody, u'x');
    for (int i = 0; i < kBody; i += 997)
        m.Mensagem[i] = u'|';

    const QString text = m.ToText();
    const std::string plain = text.toStdString();
    const double bytes = static_cast<double>(text.size());
    const int runs = 31;

    const double toText = SecondsMedian(runs, [&] { g_sink = m.ToText().size(); });
    const double fromText = SecondsMedian(runs, [&] {
        TProtMsg r;
        r.FromText(text);
        g_sink = r.Mensagem.size();
    });
    const double plainJoin = SecondsMedian(runs, [&] {
        std::string s;
        // Reserving first keeps repeated regrowth out of the baseline; the 13 appended fields come
        // to 78 characters.
        s.reserve(plain.size());
        for (int i = 0; i < 13; ++i)
            s += "field|";
        s.append(plain, 0, kBody);
        g_sink = s.size();
    });
    const double plainSplit = SecondsMedian(runs, [&] { g_sink = PlainSplit(plain).size(); });

    std::printf("message text, %d-byte body (median of %d runs)\n", kBody, runs);
    // Seconds times 1e9 over the length of the text: 0.004096 s for 2,048,000 characters would
    // print 2.000.
    std::printf("  ToText            %7.3f ns/byte   std::string join  %7.3f ns/byte   ratio %.2f\n",
                toText * 1e9 / bytes, plainJoin * 1e9 / bytes, toText / plainJoin);
    std::printf("  FromText          %7.3f ns/byte   std::string split %7.3f ns/byte   ratio %.2f\n",
                fromText * 1e9 / bytes, plainSplit * 1e9 / bytes, fromText / plainSplit);

    // Linearity: doubling the body should about double the time.
    m.Mensagem = QString(kBody * 2, u'y');
    const QString text2 = m.ToText();
    const double fromText2 = SecondsMedian(runs, [&] {
        TProtMsg r;
        r.FromText(text2);
        g_sink = r.Mensagem.size();
    });
    std::printf("  FromText of twice the body takes %.2f times as long\n", fromText2 / fromText);

    TMemTable t;
    t.FieldDefs().Add("ID", ftInteger);
    t.FieldDefs().Add("NOME", ftString, 60);
    t.FieldDefs().Add("CIDADE", ftString, 40);
    t.FieldDefs().Add("VALOR", ftFloat);
    t.FieldDefs().Add("QTD", ftLargeint);
    t.FieldDefs().Add("ATIVO", ftBoolean);
    t.FieldDefs().Add("QUANDO", ftDateTime);
    t.FieldDefs().Add("OBS", ftMemo);
    t.CreateDataSet();
    constexpr int kRows = 10000;
    // The cast comes before the multiplication because the product passes 32 bits from row 2148
    // on. Dividing by 1440.0 keeps the fraction, so row 720 adds 0.5.
    for (int i = 0; i < kRows; ++i)
        t.AppendRecord({Variant(i), Variant(QStringLiteral("Cliente número %1").arg(i)), Variant("São Paulo"),
                        Variant(i * 1.25), Variant(qint64(i) * 1000003), Variant(i % 2 == 0),
                        Variant::FromDateTime(45658.5 + i / 1440.0), Variant(QStringLiteral("observação %1").arg(i))});
    QString transport;
    const double toStr = SecondsMedian(7, [&] { transport = TZEQFDTransport::ConvertToString(&t); });
    // A new table for each run, so no rows carry over; its construction and destruction are part
    // of the time.
    const double fromStr = SecondsMedian(7, [&] {
        TMemTable back;
        TZEQFDTransport::ConvertFromString(&back, transport);
        g_sink = static_cast<size_t>(back.RecordCount());
    });
    std::printf("dataset transport, %d rows x 8 columns (%lld characters)\n", kRows, static_cast<long long>(transport.size()));
    std::printf("  ConvertToString   %10.0f rows/s\n", kRows / toStr);
    std::printf("  ConvertFromString %10.0f rows/s\n", kRows / fromStr);
    return 0;
}
