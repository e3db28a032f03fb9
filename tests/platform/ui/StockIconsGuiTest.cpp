// The stock icons built into the program from the icon theme.
#include "platform/ui/StockIcons.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Renders the stock icons and judges them by their pixels: each one listed must have a visible
// picture at 16 and at 24 pixels, and no two of one family may render the same. The lists are kept
// by hand, so a new icon is covered only after it is added here, and to a family if it is shown
// beside others.
constexpr TStockIcon kAll[] = {
    TStockIcon::First,       TStockIcon::Prior,        TStockIcon::Next,        TStockIcon::Last,
    TStockIcon::Insert,      TStockIcon::Delete,       TStockIcon::Edit,        TStockIcon::Post,
    TStockIcon::Cancel,      TStockIcon::Refresh,      TStockIcon::PriorPage,   TStockIcon::NextPage,
    TStockIcon::SaveBookmark, TStockIcon::RestoreBookmark, TStockIcon::Locate,  TStockIcon::Search,
    TStockIcon::GroupPanel,  TStockIcon::FilterPanel,  TStockIcon::FullScreen,  TStockIcon::Export,
    TStockIcon::Print,       TStockIcon::SelectAll,    TStockIcon::Duplicate,   TStockIcon::Help,
    TStockIcon::Views,       TStockIcon::DefaultView,  TStockIcon::SaveView,    TStockIcon::ManageViews,
    TStockIcon::ExportView,  TStockIcon::ImportView,   TStockIcon::ConditionalFormat,
};

// Opaque pixels: a picture, not an empty or missing file.
int Drawn(const QImage& image)
{
    // The comparison adds 1 or 0 for each pixel. Alpha runs from 0 to 255, so faint edges of 128
    // or less are not counted.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

TEST(StockIcons, EveryIconHasAPictureAtBothSizes)
{
    for (const TStockIcon icon : kAll) {
        SCOPED_TRACE(static_cast<int>(icon));
        const QIcon i = StockIcon(icon);
        ASSERT_FALSE(i.isNull());
        for (const int size : {16, 24}) {
            const QImage image = i.pixmap(size, size).toImage();
            EXPECT_EQ(image.size(), QSize(size, size));
            // A low bar that a blank image still fails: more than 8 pixels at size 16, more than
            // 12 at size 24.
            EXPECT_GT(Drawn(image), size / 2);
        }
    }
}

// The buttons of one navigator, and a grid's extra buttons beside the standard ones, never
// look alike.
TEST(StockIcons, NoTwoButtonsOfANavigatorLookAlike)
{
    // Icons are compared only within a family. FilterPanel is in two of them because it has to
    // differ from both sets of neighbours.
    const std::vector<std::vector<TStockIcon>> families = {
        {TStockIcon::First, TStockIcon::Prior, TStockIcon::Next, TStockIcon::Last, TStockIcon::Insert,
         TStockIcon::Delete, TStockIcon::Edit, TStockIcon::Post, TStockIcon::Cancel, TStockIcon::Refresh,
         TStockIcon::PriorPage, TStockIcon::NextPage, TStockIcon::SaveBookmark, TStockIcon::RestoreBookmark,
         TStockIcon::Locate},
        {TStockIcon::First, TStockIcon::Prior, TStockIcon::Next, TStockIcon::Last, TStockIcon::Insert,
         TStockIcon::Delete, TStockIcon::Edit, TStockIcon::Post, TStockIcon::Cancel, TStockIcon::Refresh,
         TStockIcon::GroupPanel, TStockIcon::FilterPanel, TStockIcon::FullScreen, TStockIcon::Export,
         TStockIcon::Print, TStockIcon::SelectAll, TStockIcon::Duplicate, TStockIcon::Help},
        {TStockIcon::Views, TStockIcon::DefaultView, TStockIcon::SaveView, TStockIcon::ManageViews,
         TStockIcon::ExportView, TStockIcon::ImportView, TStockIcon::ConditionalFormat, TStockIcon::FilterPanel},
    };
    // j starts after i, so a pair is compared once and no icon meets itself; an icon listed twice
    // in one family would fail. The images are compared pixel for pixel, which catches equal
    // pictures, not merely similar ones.
    for (const auto& family : families)
        for (size_t i = 0; i < family.size(); ++i)
            for (size_t j = i + 1; j < family.size(); ++j)
                EXPECT_NE(StockIcon(family[i]).pixmap(16, 16).toImage(), StockIcon(family[j]).pixmap(16, 16).toImage())
                    << static_cast<int>(family[i]) << " " << static_cast<int>(family[j]);
}

} // namespace
