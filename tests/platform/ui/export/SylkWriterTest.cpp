// The SYLK writer over the shared fixture grid, read back record by record.
#include "ExportFixture.h"
#include "platform/ui/export/SylkWriter.h"
#include "tests/platform/ui/export/SylkRead.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Rows from the title row on; "" is an empty cell, and "#picture" after a value names the
// picture of a number cell.
using TLinha = std::vector<const char*>;

void Confere(const sylktest::TSylk& s, const std::vector<TLinha>& linhas)
{
    // The widest column found in the file sets how far rows are compared, so a cell written beyond
    // the expected ones is noticed too.
    int maxCol = 0;
    for (const auto& [pos, v] : s.Values)
        maxCol = std::max(maxCol, pos.second);
    // The map is sorted by row first, so its last key holds the highest row.
    int maxRow = s.Values.empty() ? 0 : s.Values.rbegin()->first.first;
    EXPECT_EQ(maxRow, static_cast<int>(linhas.size()));
    for (size_t r = 0; r < linhas.size(); ++r) {
        for (int c = 1; c <= std::max(maxCol, static_cast<int>(linhas[r].size())); ++c) {
            const std::pair<int, int> pos{static_cast<int>(r) + 1, c};
            QString want = c <= static_cast<int>(linhas[r].size()) ? U(linhas[r][c - 1]) : QString();
            QString picture;
            // The search starts at index 1, so a text beginning with "#" is not split there.
            // "1234.5##,##0.00" splits at the first "#", index 6, into the value 1234.5 and the
            // picture "#,##0.00"; the later "#" signs stay in the picture.
            if (const int at = want.indexOf(u'#', 1); at > 0 && !want.startsWith(u'"')) {
                picture = want.mid(at + 1);
                want = want.left(at);
            }
            const auto it = s.Values.find(pos);
            // An absent cell and an empty text compare equal here, so either satisfies an expected
            // "".
            EXPECT_EQ(it == s.Values.end() ? QString() : it->second, want) << "row " << pos.first << " col " << c;
            if (!picture.isEmpty()) {
                const auto p = s.Picture.find(pos);
                // Leaves this helper before the end iterator is dereferenced; the calling test
                // goes on with its next case.
                ASSERT_NE(p, s.Picture.end()) << "row " << pos.first << " col " << c;
                EXPECT_EQ(s.Pictures.at(static_cast<size_t>(p->second)), picture);
            }
        }
    }
}

TEST(SylkWriter, FixtureGridReadsBackAsShownAndAsValues)
{
    QTemporaryDir dir;
    struct Caso
    {
        const char* Nome;
        TSnapshotOptions Opcoes;
        std::vector<TLinha> Linhas;
    };
    const TLinha titulo = {"Clientes – Ação"};
    const TLinha legendas = {"Nome", "Valor", "Data", "Observação"};
    // The first case has the group rows and the detail block, which starts one column to the
    // right; the second has the records alone. Dates are day numbers: 46096 is 15/03/2026 and
    // 46022, 74 days earlier, is 31/12/2025.
    const std::vector<Caso> casos = {
        {"shown", {true, false},
         {titulo, legendas,
          {"Região: Sul (Quantidade=2)"},
          {"<b>O'Neil & Co</b>", "1234.5##,##0.00", "46096#dd/mm/yyyy", "linha 1\nlinha 2"},
          {"", "Item", "Qtd"},
          {"", "Parafuso", "3"},
          {"=1+1", "-7", "", "Ação"},
          {"Região: Norte (Quantidade=1)"},
          {"Ação", "0.5", "46022#dd/mm/yyyy", ""}}},
        {"values", {false, true},
         {titulo, legendas,
          {"<b>O'Neil & Co</b>", "1234.5", "46096#dd/mm/yyyy", "linha 1\nlinha 2"},
          {"=1+1", "-7", "", "Ação"},
          {"Ação", "0.5", "46022#dd/mm/yyyy", ""}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        const QString path = dir.filePath(QStringLiteral("grade.slk"));
        WriteGridSylk(exporttest::FixtureSnapshot(c.Opcoes), path);
        const sylktest::TSylk s = sylktest::LerSylk(path);
        EXPECT_TRUE(s.Ends);
        Confere(s, c.Linhas);
    }
}

TEST(SylkWriter, TextOutsideTheCodePageAndSeparatorsSurvive)
{
    QTemporaryDir dir;
    TGridSnapshot s;
    s.Columns.resize(1);
    // The grid has no title, so the caption is row 1 of the expected rows.
    s.Columns[0].Caption = U("Texto;com;pontos");
    for (const char* t : {"日本 ok", "a;;b", "\"aspas\"", "linha\r\noutra"}) {
        TSnapshotRow r;
        r.Cells.push_back({U(t), U(t)});
        s.AddRow(r);
    }
    const QString path = dir.filePath(QStringLiteral("t.slk"));
    WriteGridSylk(s, path);
    // The two Japanese characters become one question mark apiece. "a;;b" must keep both
    // semicolons, which the reader gives back just when the file holds four. The CR LF pair
    // returns as a single line break.
    Confere(sylktest::LerSylk(path), {{"Texto;com;pontos"}, {"?? ok"}, {"a;;b"}, {"\"aspas\""}, {"linha\noutra"}});
}

TEST(SylkWriter, FailureLeavesNothingBehind)
{
    QTemporaryDir dir;
    // The folder "falta" does not exist, so the file cannot be created.
    EXPECT_THROW(WriteGridSylk(exporttest::FixtureSnapshot(), dir.filePath(QStringLiteral("falta/x.slk"))), Exception);
    // An empty folder also rules out a leftover temporary file and a newly made "falta".
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

} // namespace
