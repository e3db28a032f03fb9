#pragma once
// The pictures controls show where the program's image lists hold none: a freely licensed
// icon theme, copied into the program when it is built.
#include <QIcon>

enum class TStockIcon {
    // Moving through and editing records.
    First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh,
    PriorPage, NextPage, SaveBookmark, RestoreBookmark, Locate,
    // A field's search button.
    Search,
    // The grid's extra buttons and menu items.
    GroupPanel, FilterPanel, FullScreen, Export, Print, SelectAll, Duplicate, Help,
    Views, DefaultView, SaveView, ManageViews, ExportView, ImportView, ConditionalFormat,
};

// The picture at the theme's 16 and 24 pixel sizes; never null.
QIcon StockIcon(TStockIcon icon);
