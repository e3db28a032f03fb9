/*
 * Turns a grid view's arrangement into sectioned text and back. Store walks the view and its model
 * and writes their settings through Line, which escapes the values. Reading goes in stages: Parse
 * splits the text into sections and keys, Read converts and checks them into a TLayoutData, and
 * Restore applies that to the view. Errors in the text are thrown by the first two stages, so a
 * refused layout leaves the view untouched; Validate runs just those stages. Section and key names
 * are matched ignoring case, and unknown ones are skipped.
 */
#include "platform/ui/grid/GridLayout.h"

#include "platform/dataset/DataSet.h"
#include "platform/ui/grid/GridFilter.h"
#include "platform/ui/grid/GridView.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {
using GridLayout::MaxColumns;
using GridLayout::MaxTextLength;

constexpr int kVersion = 1;
constexpr int kMaxWidth = 100000;
constexpr int kMaxRowHeight = 10000;
constexpr int kMaxSummaries = 100;
constexpr int kMaxRules = 200;

// --- text form: "[Section]" lines and "Key=Value" lines, values escaped on one line ---

QString Escape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (const QChar c : v) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 32 || c.unicode() == 127)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// A line of 0 stands for the text as a whole and leaves the number out of the message. Being
// noreturn, it lets SummaryKind end without a return.
[[noreturn]] void Fail(int line, const QString& why)
{
    if (line > 0)
        throw EGridLayoutError(QStringLiteral("Layout inválido (linha %1): %2").arg(line).arg(why));
    throw EGridLayoutError(QStringLiteral("Layout inválido: %1").arg(why));
}

QString Unescape(const QString& v, int line)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= v.size())
            Fail(line, QStringLiteral("escape incompleto"));
        switch (v.at(i).unicode()) {
        case '\\': out += u'\\'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            bool ok = false;
            const uint code = i + 4 < v.size() ? v.mid(i + 1, 4).toUInt(&ok, 16) : 0;
            if (!ok)
                Fail(line, QStringLiteral("escape incompleto"));
            out += QChar(static_cast<char16_t>(code));
            i += 4;
            break;
        }
        default:
            Fail(line, QStringLiteral("escape desconhecido"));
        }
    }
    return out;
}

struct TKey
{
    QString Name;
    QString Value;
    int Line = 0;
};

struct TSection
{
    QString Name;
    int Line = 0;
    std::vector<TKey> Keys;

    // The first of duplicate keys wins here, while the loops over Keys let the last one win. The
    // pointer is valid only while the section's Keys stay unchanged.
    const TKey* Find(const QString& key) const
    {
        for (const TKey& k : Keys)
            if (k.Name.compare(key, Qt::CaseInsensitive) == 0)
                return &k;
        return nullptr;
    }
};

std::vector<TSection> Parse(const QString& text)
{
    if (text.size() > MaxTextLength)
        Fail(0, QStringLiteral("texto grande demais"));
    std::vector<TSection> sections;
    int line = 0;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        ++line;
        QStringView l = raw;
        // Accepts Windows line ends. A real carriage return at the end of a value was written as
        // an escape, so it is not lost here.
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (l.startsWith(QChar(0xFEFF)))
            l = l.mid(1);
        const QStringView t = l.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
            continue;
        if (t.startsWith(u'[')) {
            if (!t.endsWith(u']') || t.size() < 3)
                Fail(line, QStringLiteral("seção mal formada"));
            sections.push_back({t.mid(1, t.size() - 2).trimmed().toString(), line, {}});
            continue;
        }
        // The first "=" splits, so a value may hold more of them. The test below covers both no
        // "=" at all (-1) and nothing before it (0).
        const qsizetype eq = l.indexOf(u'=');
        if (eq <= 0 || l.left(eq).trimmed().isEmpty())
            Fail(line, QStringLiteral("linha sem chave"));
        if (sections.empty())
            Fail(line, QStringLiteral("chave fora de uma seção"));
        // The value is cut from l, not from the trimmed t, so its own spaces survive: "Caption=
        // Total " gives " Total ".
        sections.back().Keys.push_back({l.left(eq).trimmed().toString(), Unescape(l.mid(eq + 1).toString(), line), line});
    }
    return sections;
}

// Both ends of the range are allowed. Text that is not a whole number, or one too large for an
// int, leaves ok false.
int ToInt(const TKey& k, int min, int max)
{
    bool ok = false;
    const int v = k.Value.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        Fail(k.Line, QStringLiteral("valor inválido para %1").arg(k.Name));
    return v;
}

bool ToBool(const TKey& k)
{
    return ToInt(k, 0, 1) == 1;
}

// The position is the enum's value in both directions: Store indexes the table with Kind, and
// SummaryKind casts the index back. The order must therefore follow TGridSummaryKind.
const char* const kSummaryKinds[] = {"Count", "Sum", "Min", "Max", "Average"};

TGridSummaryKind SummaryKind(const TKey& k)
{
    for (int i = 0; i < static_cast<int>(std::size(kSummaryKinds)); ++i)
        if (!k.Value.compare(QLatin1String(kSummaryKinds[i]), Qt::CaseInsensitive))
            return static_cast<TGridSummaryKind>(i);
    Fail(k.Line, QStringLiteral("tipo de resumo desconhecido"));
}

// --- the layout as data, checked before anything is applied ---

struct TColumnData
{
    QString Name, FieldName, Caption;
    // An empty optional means the key was absent, and Restore then leaves that property of the
    // column as it is. SortIndex and GroupIndex differ: absent counts as -1, outside the sequence.
    std::optional<int> Width, Index, SortIndex, GroupIndex;
    std::optional<bool> Visible;
    std::optional<Qt::SortOrder> Order;
};

// Holds what Restore applies, already checked. Unset optionals leave the view's setting alone, but
// the summary and rule lists replace the view's even when empty.
struct TLayoutData
{
    std::optional<bool> GroupByBox;
    std::optional<int> FindPanel, RowHeight;
    std::optional<QString> Filter;
    std::optional<bool> FilterActive;
    // A layout without summary sections has none.
    std::vector<TGridSummaryItem> Summaries, FooterSummaries;
    std::optional<bool> Footer;
    std::vector<TColumnData> Columns;
    // A layout without rule sections (older ones too) has none.
    std::vector<TGridFormatRule> Rules;
};

// "#rrggbb"; empty: none.
QColor ToColor(const TKey& k)
{
    const QString v = k.Value.trimmed();
    if (v.isEmpty())
        return QColor();
    // The number is read only from a text of the right shape: "#ffcdd2" has 7 characters and gives
    // 0xffcdd2, while "red" fails on its size.
    bool ok = v.size() == 7 && v.startsWith(u'#');
    const uint rgb = ok ? v.mid(1).toUInt(&ok, 16) : 0;
    if (!ok)
        Fail(k.Line, QStringLiteral("cor inválida para %1").arg(k.Name));
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

QString ColorText(const QColor& c)
{
    return c.isValid() ? c.name(QColor::HexRgb) : QString();
}

TGridFormatRule ReadRule(const TSection& s)
{
    TGridFormatRule r;
    for (const TKey& k : s.Keys) {
        const QString& n = k.Name;
        if (!n.compare(QLatin1String("Column"), Qt::CaseInsensitive))
            r.Column = k.Value;
        else if (!n.compare(QLatin1String("Operator"), Qt::CaseInsensitive)) {
            if (!GridFormatRules::OperatorFromName(k.Value.trimmed(), r.Operator))
                Fail(k.Line, QStringLiteral("condição desconhecida"));
        } else if (!n.compare(QLatin1String("Value1"), Qt::CaseInsensitive))
            r.Value1 = k.Value;
        else if (!n.compare(QLatin1String("Value2"), Qt::CaseInsensitive))
            r.Value2 = k.Value;
        else if (!n.compare(QLatin1String("Background"), Qt::CaseInsensitive))
            r.Background = ToColor(k);
        else if (!n.compare(QLatin1String("TextColor"), Qt::CaseInsensitive))
            r.TextColor = ToColor(k);
        else if (!n.compare(QLatin1String("Bold"), Qt::CaseInsensitive))
            r.Bold = ToBool(k);
        else if (!n.compare(QLatin1String("WholeRow"), Qt::CaseInsensitive))
            r.WholeRow = ToBool(k);
    }
    // Checked after the loop because keys may come in any order. A rule without a column would
    // apply to nothing.
    if (r.Column.trimmed().isEmpty())
        Fail(s.Line, QStringLiteral("regra sem coluna"));
    return r;
}

TLayoutData Read(const QString& text)
{
    const std::vector<TSection> sections = Parse(text);
    TLayoutData d;
    const TSection* view = nullptr;
    for (const TSection& s : sections)
        if (s.Name.compare(QLatin1String("View"), Qt::CaseInsensitive) == 0 && !view)
            view = &s;
    const TKey* version = view ? view->Find(QStringLiteral("Version")) : nullptr;
    if (!version)
        Fail(0, QStringLiteral("não é um layout de grade"));
    // Two checks with two messages: 0 is an invalid value, while 2 is within the accepted range
    // but above kVersion and is reported as an unsupported version.
    if (ToInt(*version, 1, 1000) > kVersion)
        Fail(version->Line, QStringLiteral("versão %1 não suportada").arg(version->Value));

    for (const TKey& k : view->Keys) {
        const QString& n = k.Name;
        if (!n.compare(QLatin1String("GroupByBox"), Qt::CaseInsensitive))
            d.GroupByBox = ToBool(k);
        else if (!n.compare(QLatin1String("FindPanel"), Qt::CaseInsensitive))
            d.FindPanel = ToInt(k, fpNever, fpAlways);
        else if (!n.compare(QLatin1String("Footer"), Qt::CaseInsensitive))
            d.Footer = ToBool(k);
        else if (!n.compare(QLatin1String("DefaultRowHeight"), Qt::CaseInsensitive))
            d.RowHeight = ToInt(k, 0, kMaxRowHeight);
        else if (!n.compare(QLatin1String("Filter"), Qt::CaseInsensitive))
            d.Filter = k.Value;
        else if (!n.compare(QLatin1String("FilterActive"), Qt::CaseInsensitive))
            d.FilterActive = ToBool(k);
    }
    // Parsed only to prove that it reads; the result is dropped. Restore parses the same text
    // again after it has begun to change the view, where a failure would leave it half restored.
    // An empty filter is valid and means no criteria.
    if (d.Filter && !d.Filter->isEmpty()) {
        try {
            (void)TGridFilterCriteria::FromText(*d.Filter);
        } catch (const Exception& e) {
            Fail(view->Find(QStringLiteral("Filter"))->Line, QStringLiteral("filtro: ") + e.Message());
        }
    }

    // Sections keep their order from the text, which matters for rules: later ones override what
    // earlier ones set in a cell.
    for (const TSection& s : sections) {
        const bool grupo = !s.Name.compare(QLatin1String("Summary"), Qt::CaseInsensitive);
        if (grupo || !s.Name.compare(QLatin1String("FooterSummary"), Qt::CaseInsensitive)) {
            auto& lista = grupo ? d.Summaries : d.FooterSummaries;
            // Tested before adding, so the 100th item is accepted and the 101st fails. Each of the
            // two lists has its own limit.
            if (lista.size() >= kMaxSummaries)
                Fail(s.Line, QStringLiteral("resumos demais"));
            TGridSummaryItem item;
            if (const TKey* k = s.Find(QStringLiteral("Kind")))
                item.Kind = SummaryKind(*k);
            if (const TKey* k = s.Find(QStringLiteral("FieldName")))
                item.FieldName = k->Value;
            if (const TKey* k = s.Find(QStringLiteral("Format")))
                item.Format = k->Value;
            lista.push_back(item);
        } else if (!s.Name.compare(QLatin1String("FormatRule"), Qt::CaseInsensitive)) {
            if (d.Rules.size() >= kMaxRules)
                Fail(s.Line, QStringLiteral("regras demais"));
            d.Rules.push_back(ReadRule(s));
        } else if (!s.Name.compare(QLatin1String("Column"), Qt::CaseInsensitive)) {
            if (d.Columns.size() >= static_cast<size_t>(MaxColumns))
                Fail(s.Line, QStringLiteral("colunas demais"));
            TColumnData c;
            for (const TKey& k : s.Keys) {
                const QString& n = k.Name;
                if (!n.compare(QLatin1String("Name"), Qt::CaseInsensitive))
                    c.Name = k.Value;
                else if (!n.compare(QLatin1String("FieldName"), Qt::CaseInsensitive))
                    c.FieldName = k.Value;
                else if (!n.compare(QLatin1String("Caption"), Qt::CaseInsensitive))
                    c.Caption = k.Value;
                else if (!n.compare(QLatin1String("Width"), Qt::CaseInsensitive))
                    c.Width = ToInt(k, 1, kMaxWidth);
                else if (!n.compare(QLatin1String("Visible"), Qt::CaseInsensitive))
                    c.Visible = ToBool(k);
                else if (!n.compare(QLatin1String("Index"), Qt::CaseInsensitive))
                    c.Index = ToInt(k, 0, MaxColumns);
                else if (!n.compare(QLatin1String("SortIndex"), Qt::CaseInsensitive))
                    c.SortIndex = ToInt(k, -1, MaxColumns);
                else if (!n.compare(QLatin1String("GroupIndex"), Qt::CaseInsensitive))
                    c.GroupIndex = ToInt(k, -1, MaxColumns);
                else if (!n.compare(QLatin1String("SortOrder"), Qt::CaseInsensitive)) {
                    if (!k.Value.compare(QLatin1String("Ascending"), Qt::CaseInsensitive))
                        c.Order = Qt::AscendingOrder;
                    else if (!k.Value.compare(QLatin1String("Descending"), Qt::CaseInsensitive))
                        c.Order = Qt::DescendingOrder;
                    else if (!k.Value.compare(QLatin1String("None"), Qt::CaseInsensitive))
                        c.Order.reset();
                    else
                        Fail(k.Line, QStringLiteral("ordem desconhecida"));
                }
            }
            if (c.Name.isEmpty() && c.FieldName.isEmpty() && c.Caption.isEmpty())
                Fail(s.Line, QStringLiteral("coluna sem nome"));
            d.Columns.push_back(std::move(c));
        }
    }
    return d;
}

// The caption a column was given; empty when it shows its field's label.
QString OwnCaption(const TGridColumn* c)
{
    // A caption equal to the field's label counts as not given. It is stored empty, so Restore
    // does not pin the label's text to the column. Without a field, the field name stands in for
    // the label.
    const QString shown = c->Caption();
    const TField* f = c->Field();
    const QString fallback = f ? f->DisplayLabel() : c->FieldName();
    return shown == fallback ? QString() : shown;
}

void Line(QString& out, const char* key, const QString& value)
{
    out += QLatin1String(key);
    out += u'=';
    out += Escape(value);
    out += u'\n';
}

// Finds the view's column for a stored one, or returns null when Restore has to create it. taken
// holds the columns already paired, so two stored columns cannot end up on the same one.
TGridColumn* Match(TGridDataModel* m, const TColumnData& c, const std::vector<TGridColumn*>& taken)
{
    auto free = [&](TGridColumn* col) { return std::find(taken.begin(), taken.end(), col) == taken.end(); };
    if (!c.Name.isEmpty()) {
        TGridColumn* col = m->FindColumn(c.Name);
        // A stored name is decisive: with no free column of that name there is no second try by
        // field.
        return col && free(col) ? col : nullptr;
    }
    for (int i = 0; i < m->ColumnCount(); ++i) {
        TGridColumn* col = m->Columns(i);
        // Several unnamed columns can show one field, so the own caption has to agree too. Two
        // that agree in both are paired in turn, by means of taken.
        if (col->Name().isEmpty() && free(col) && col->FieldName().compare(c.FieldName, Qt::CaseInsensitive) == 0
            && OwnCaption(col) == c.Caption)
            return col;
    }
    return nullptr;
}

} // namespace

namespace GridLayout {

QString Store(const TGridView& view)
{
    TGridDataModel* m = view.Model();
    QString out;
    out += QLatin1String("[View]\n");
    Line(out, "Version", QString::number(kVersion));
    Line(out, "GroupByBox", view.GroupByBoxVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    // A manual find panel is stored as always shown.
    Line(out, "FindPanel", QString::number(view.FindPanelMode() == fpNever ? fpNever : fpAlways));
    Line(out, "DefaultRowHeight", QString::number(view.DefaultRowHeight()));
    const TGridFilterCriteria& filtro = m->Filter();
    // Empty criteria are written as an empty value, which Restore takes as an order to clear the
    // filter; a missing key would keep the view's present criteria.
    Line(out, "Filter", filtro.IsEmpty() ? QString() : filtro.ToText());
    Line(out, "FilterActive", filtro.Active() ? QStringLiteral("1") : QStringLiteral("0"));
    Line(out, "Footer", view.FooterVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    auto resumos = [&](const char* section, const std::vector<TGridSummaryItem>& items) {
        for (const TGridSummaryItem& s : items) {
            out += QLatin1String("\n[");
            out += QLatin1String(section);
            out += QLatin1String("]\n");
            Line(out, "Kind", QLatin1String(kSummaryKinds[s.Kind]));
            Line(out, "FieldName", s.FieldName);
            Line(out, "Format", s.Format);
        }
    };
    resumos("Summary", m->DefaultGroupSummaryItems());
    resumos("FooterSummary", m->FooterSummaryItems());
    for (const TGridFormatRule& r : m->FormatRules()) {
        out += QLatin1String("\n[FormatRule]\n");
        Line(out, "Column", r.Column);
        Line(out, "Operator", GridFormatRules::OperatorName(r.Operator));
        Line(out, "Value1", r.Value1);
        Line(out, "Value2", r.Value2);
        Line(out, "Background", ColorText(r.Background));
        Line(out, "TextColor", ColorText(r.TextColor));
        Line(out, "Bold", r.Bold ? QStringLiteral("1") : QStringLiteral("0"));
        Line(out, "WholeRow", r.WholeRow ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (int i = 0; i < m->ColumnCount(); ++i) {
        const TGridColumn* c = m->Columns(i);
        out += QLatin1String("\n[Column]\n");
        Line(out, "Name", c->Name());
        Line(out, "FieldName", c->FieldName());
        Line(out, "Caption", OwnCaption(c));
        Line(out, "Width", QString::number(c->Width()));
        Line(out, "Visible", c->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
        Line(out, "Index", QString::number(i));
        Line(out, "SortOrder", c->SortIndex() < 0                     ? QStringLiteral("None")
                               : c->SortOrder() == Qt::DescendingOrder ? QStringLiteral("Descending")
                                                                       : QStringLiteral("Ascending"));
        Line(out, "SortIndex", QString::number(c->SortIndex()));
        Line(out, "GroupIndex", QString::number(c->GroupIndex()));
    }
    return out;
}

// Throws EGridLayoutError for a text that does not pass Read's checks, without needing a view.
void Validate(const QString& text)
{
    (void)Read(text);
}

TRestoreResult Restore(TGridView& view, const QString& text)
{
    const TLayoutData d = Read(text);
    TGridDataModel* m = view.Model();
    TRestoreResult result;

    // Columns: found by name (or, unnamed, by field and caption), else created.
    std::vector<TGridColumn*> cols;
    // cols runs parallel to d.Columns: the same index gives the stored column and its counterpart
    // in the view, and the ordering, sorting and grouping below rely on it. View columns that the
    // layout does not mention are kept.
    for (const TColumnData& c : d.Columns) {
        TGridColumn* col = Match(m, c, cols);
        if (!col) {
            col = m->CreateColumn(c.FieldName);
            col->SetName(c.Name);
        }
        cols.push_back(col);
        if (col->FieldName() != c.FieldName)
            col->SetFieldName(c.FieldName);
        // Comes after the field name, because OwnCaption compares with the field's label. The call
        // is skipped when neither side has an own caption; an empty stored one still replaces a
        // caption the column has.
        if (!c.Caption.isEmpty() || !OwnCaption(col).isEmpty())
            col->SetCaption(c.Caption);
        if (c.Width)
            col->SetWidth(*c.Width);
        if (c.Visible)
            col->SetVisible(*c.Visible);
    }
    // Order: the stored positions, lowest first.
    std::vector<size_t> byIndex;
    for (size_t i = 0; i < d.Columns.size(); ++i)
        if (d.Columns[i].Index)
            byIndex.push_back(i);
    std::stable_sort(byIndex.begin(), byIndex.end(),
                     [&](size_t a, size_t b) { return *d.Columns[a].Index < *d.Columns[b].Index; });
    // Going from the lowest position up keeps later moves from shifting columns already placed:
    // for A B C stored as C, A, B, moving C to 0 gives C A B, and the rest already fit. Index() is
    // read at each move since earlier moves change it. A position beyond the last column is cut to
    // the last: 9 among 4 columns becomes 3.
    for (size_t i : byIndex)
        m->MoveColumn(cols[i]->Index(), std::min(*d.Columns[i].Index, m->ColumnCount() - 1));

    // Sorting and grouping: the stored columns' sequences replace the view's.
    auto sequence = [&](auto indexOf) {
        std::vector<size_t> seq;
        // Picks the columns with an index of 0 or more, absent keys counting as -1, and then
        // orders them by it. Only the order matters; gaps do not.
        for (size_t i = 0; i < d.Columns.size(); ++i)
            if (indexOf(d.Columns[i]).value_or(-1) >= 0)
                seq.push_back(i);
        std::stable_sort(seq.begin(), seq.end(),
                         [&](size_t a, size_t b) { return *indexOf(d.Columns[a]) < *indexOf(d.Columns[b]); });
        return seq;
    };
    m->ClearSort();
    for (size_t i : sequence([](const TColumnData& c) { return c.SortIndex; }))
        m->SortBy(cols[i], d.Columns[i].Order.value_or(Qt::AscendingOrder), true);
    m->ClearGrouping();
    // Renumbers the groups from 0 without gaps: stored 0 and 2 become 0 and 1.
    int g = 0;
    for (size_t i : sequence([](const TColumnData& c) { return c.GroupIndex; }))
        cols[i]->SetGroupIndex(g++);

    if (d.GroupByBox)
        view.SetGroupByBoxVisible(*d.GroupByBox);
    if (d.RowHeight)
        view.SetDefaultRowHeight(*d.RowHeight);
    if (d.Footer)
        view.SetFooterVisible(*d.Footer);
    // The lists are changed in place through the model's references, so each change is announced
    // by its own call.
    m->DefaultGroupSummaryItems() = d.Summaries;
    m->GroupSummaryChanged();
    m->FooterSummaryItems() = d.FooterSummaries;
    m->FooterSummaryChanged();
    m->FormatRules() = d.Rules;
    m->FormatRulesChanged();
    // With neither key the present filter stays. FilterActive alone switches it on or off and
    // keeps its criteria.
    if (d.Filter || d.FilterActive) {
        TGridFilterCriteria& filtro = m->Filter();
        if (d.Filter)
            filtro = d.Filter->isEmpty() ? TGridFilterCriteria() : TGridFilterCriteria::FromText(*d.Filter);
        // Has to come after the assignment, which overwrites the active flag along with the
        // criteria. Without the key the filter becomes active.
        filtro.SetActive(d.FilterActive.value_or(true));
        m->FilterChanged();
    }
    // The panel mode is handed to the caller, not applied here; -1 means the layout does not say.
    result.FindPanel = d.FindPanel.value_or(-1);
    return result;
}

} // namespace GridLayout
