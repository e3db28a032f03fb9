// The classic value-list combo.
#include "Framework/controls/classic/TBComboBox.h"

// Offers a fixed list of texts, each with the value it stores, split from tabbed lines.
TTBComboBox::TTBComboBox(QWidget* parent) : TDBComboBox(parent), TTBClassico(this, this)
{
    VisualCombo();
}

void TTBComboBox::SetMapList(const QStringList& linhas)
{
    mapList_ = linhas;
    std::vector<TComboItem> itens;
    for (const QString& l : linhas) {
        // Only the first tab splits, so a value may itself contain tabs.
        const qsizetype tab = l.indexOf(u'\t');
        itens.push_back(tab < 0 ? TComboItem{l, l} : TComboItem{l.left(tab), l.mid(tab + 1)});
    }
    SetItems(itens);
}
