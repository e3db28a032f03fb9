/*
 * Turns a stock icon's enumeration value into a QIcon read from pictures compiled into the
 * program. StockIcon first makes sure the resource is registered, then takes the file name for the
 * value and adds one picture file per size. The names here and the paths in the resource must
 * match, so a new icon needs its enumeration value, its name and its picture files together.
 */
#include "platform/ui/StockIcons.h"

#include <QString>

namespace {

// The file names the build gives the theme's pictures (platform/ui/CMakeLists.txt).
const char* FileName(TStockIcon icon)
{
    // There is no default case, so a compiler can warn about a value that was added without a
    // name.
    switch (icon) {
    case TStockIcon::First: return "first";
    case TStockIcon::Prior: return "prior";
    case TStockIcon::Next: return "next";
    case TStockIcon::Last: return "last";
    case TStockIcon::Insert: return "insert";
    case TStockIcon::Delete: return "delete";
    case TStockIcon::Edit: return "edit";
    case TStockIcon::Post: return "post";
    case TStockIcon::Cancel: return "cancel";
    case TStockIcon::Refresh: return "refresh";
    case TStockIcon::PriorPage: return "prior-page";
    case TStockIcon::NextPage: return "next-page";
    case TStockIcon::SaveBookmark: return "save-bookmark";
    case TStockIcon::RestoreBookmark: return "restore-bookmark";
    case TStockIcon::Locate: return "locate";
    case TStockIcon::Search: return "search";
    case TStockIcon::GroupPanel: return "group-panel";
    case TStockIcon::FilterPanel: return "filter-panel";
    case TStockIcon::FullScreen: return "full-screen";
    case TStockIcon::Export: return "export";
    case TStockIcon::Print: return "print";
    case TStockIcon::SelectAll: return "select-all";
    case TStockIcon::Duplicate: return "duplicate";
    case TStockIcon::Help: return "help";
    case TStockIcon::Views: return "views";
    case TStockIcon::DefaultView: return "default-view";
    case TStockIcon::SaveView: return "save-view";
    case TStockIcon::ManageViews: return "manage-views";
    case TStockIcon::ExportView: return "export-view";
    case TStockIcon::ImportView: return "import-view";
    case TStockIcon::ConditionalFormat: return "conditional-format";
    }
    // A number cast from outside the enumeration still gets a picture.
    return "search";
}

} // namespace

// Outside any namespace: the macro declares the resource's initialiser where it is used.
static void InitResource()
{
    // The resource lives in a static library: without this reference the linker drops it.
    static const bool done = [] {
        // Runs once, at the first call, through the static's initialiser. The argument must be the
        // name the resource was compiled under.
        Q_INIT_RESOURCE(zeq_stock_icons);
        return true;
    }();
    (void)done;
}

QIcon StockIcon(TStockIcon icon)
{
    // Must come before the files are added, as their paths resolve only once the resource is
    // registered.
    InitResource();
    const QString name = QString::fromLatin1(FileName(icon));
    QIcon result;
    // TStockIcon::First gives ":/zeq/icons/16/first.png" and ":/zeq/icons/24/first.png"; QIcon
    // then chooses by the size asked for.
    for (const char* size : {"16", "24"})
        result.addFile(QStringLiteral(":/zeq/icons/%1/%2.png").arg(QLatin1String(size), name));
    return result;
}
