// One grid as the writers see it, and the outside readers that check what they wrote.
#pragma once
#include "platform/ui/export/GridSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace exporttest {

// Two groups; a number shown with "#,##0.00", a date, markup and a formula-like text, non-ASCII
// text, a multi-line text, an empty date, and a detail block under the first record.
inline TGridSnapshot FixtureSnapshot(const TSnapshotOptions& options = {})
{
    TGridSnapshot s;
    s.Title = QStringLiteral("Clientes – Ação");
    s.Author = QStringLiteral("Equipe de Sistemas");
    s.ReportTitle = QStringLiteral("Relatório de Clientes");
    s.Options = options;
    auto col = [](const char* caption, int width, TAlignment a, TGridColumnKind k, const char* format = "") {
        TSnapshotColumn c;
        c.Caption = QString::fromUtf8(caption);
        c.Width = width;
        c.Alignment = a;
        c.Kind = k;
        c.DisplayFormat = QString::fromUtf8(format);
        return c;
    };
    s.Columns = {col("Nome", 150, taLeftJustify, gkText), col("Valor", 80, taRightJustify, gkCalc, "#,##0.00"),
                 col("Data", 90, taCenter, gkDate), col("Observação", 200, taLeftJustify, gkMemo)};
    const auto* items = s.AddDetailColumns({col("Item", 100, taLeftJustify, gkText), col("Qtd", 50, taRightJustify, gkSpin)});
    auto cell = [](const char* text, QVariant v) { return TSnapshotCell{QString::fromUtf8(text), std::move(v)}; };
    auto group = [](int level, const char* text) {
        TSnapshotRow r;
        r.Kind = srGroup;
        r.Level = level;
        r.Text = QString::fromUtf8(text);
        return r;
    };
    auto data = [](std::vector<TSnapshotCell> cells) {
        TSnapshotRow r;
        r.Cells = std::move(cells);
        return r;
    };
    const QVariant null = QVariant::fromValue(nullptr);
    s.AddRow(group(0, "Região: Sul (Quantidade=2)"));
    s.AddRow(data({cell("<b>O'Neil & Co</b>", QStringLiteral("<b>O'Neil & Co</b>")), cell("1.234,50", 1234.5),
                   cell("15/03/2026", QDateTime(QDate(2026, 3, 15), QTime(0, 0))),
                   cell("linha 1\nlinha 2", QStringLiteral("linha 1\nlinha 2"))}));
    if (options.ExpandDetails) {
        TSnapshotRow h;
        h.Kind = srDetailHeader;
        h.Level = 1;
        h.DetailColumns = items;
        s.AddRow(h);
        TSnapshotRow d = data({cell("Parafuso", QStringLiteral("Parafuso")), cell("3", 3)});
        d.Kind = srDetail;
        d.Level = 1;
        d.DetailColumns = items;
        s.AddRow(d);
    }
    s.AddRow(data({cell("=1+1", QStringLiteral("=1+1")), cell("-7,00", -7.0), cell("", null), cell("Ação", QStringLiteral("Ação"))}));
    s.AddRow(group(0, "Região: Norte (Quantidade=1)"));
    s.AddRow(data({cell("Ação", QStringLiteral("Ação")), cell("0,50", 0.5),
                   cell("31/12/2025", QDateTime(QDate(2025, 12, 31), QTime(0, 0))), cell("", QString())}));
    return s;
}

// The fixture with the footer its grid shows: the record count under "Nome", the sum under
// "Valor", two items sharing "Data" (their value is then the text), none under "Observação".
// Added with DataOnly too, for the writers to leave out.
inline TGridSnapshot FixtureWithFooter(const TSnapshotOptions& options = {})
{
    TGridSnapshot s = FixtureSnapshot(options);
    const QString dates = QString::fromUtf8("Mínimo=31/12/2025\nMáximo=15/03/2026");
    TSnapshotRow f;
    f.Kind = srFooter;
    f.Cells = {{QStringLiteral("Quantidade=3"), 3}, {QStringLiteral("Soma=1.228,00"), 1228.0}, {dates, dates}, {}};
    s.AddRow(f);
    return s;
}

// Runs a program and gives its standard output; exit status in *status.
inline QByteArray RunTool(const QStringList& argv, int* status = nullptr)
{
    QString cmd;
    for (const QString& a : argv) {
        QString q = a;
        q.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        cmd += QStringLiteral(" '") + q + u'\'';
    }
    QByteArray out;
    FILE* p = ::popen(cmd.toLocal8Bit().constData(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, static_cast<qsizetype>(n));
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

inline bool HaveProgram(const QString& path)
{
    return QFileInfo(path).isExecutable();
}

inline QJsonDocument ReadBack(const char* mode, const QString& path)
{
    const QByteArray json = RunTool({QStringLiteral("/usr/bin/python3"), QStringLiteral(ZEQ_SOURCE_DIR "/tests/platform/ui/export/read_back.py"),
                                 QString::fromLatin1(mode), path});
    return QJsonDocument::fromJson(json);
}

inline bool HaveOpenpyxl()
{
    int rc = -1;
    RunTool({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QStringLiteral("import openpyxl")}, &rc);
    return rc == 0;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace exporttest
