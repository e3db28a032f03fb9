// Driving a grid's view the way its user does, for the benchmarks that time it.
#pragma once
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTreeView>

namespace bench {

// Paints the view now (offscreen: the backing store) and returns when it is done.
inline void PaintNow(QTreeView* tree)
{
    tree->viewport()->repaint();
    QCoreApplication::processEvents();
}

// To the last row, as a user holding End would: blocks come in as the view reaches them.
inline void ScrollToEnd(QTreeView* tree)
{
    QScrollBar* bar = tree->verticalScrollBar();
    for (int guard = 0; guard < 100000; ++guard) {
        tree->scrollToBottom();
        PaintNow(tree);
        if (!tree->model()->canFetchMore(QModelIndex()) && bar->value() == bar->maximum())
            break;
    }
}

} // namespace bench
