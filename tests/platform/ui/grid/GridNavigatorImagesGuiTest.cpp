// The navigator's custom buttons showing the images of an image list by index.
#include "tests/platform/ui/grid/GridFixture.h"

#include "platform/ui/ImageList.h"
#include "platform/ui/grid/GridNavigator.h"

#include <QToolButton>
#include <memory>

using namespace gridtest;

namespace {

QPixmap Solid(const QColor& color)
{
    QPixmap pm(16, 16);
    pm.fill(color);
    return pm;
}

// The colour in the middle of the button as it is drawn.
QColor Drawn(QToolButton* b)
{
    QCoreApplication::processEvents(); // a new button is shown and laid out later
    const QImage img = b->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

const QColor kColors[] = {QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 220)};

struct GridNavigatorImages : GridFixture
{
    TImageList images;
    void SetUp() override
    {
        for (const QColor& c : kColors)
            images.Add(Solid(c));
        Build(3);
        view->SetNavigatorVisible(true);
    }
    TGridNavigator* Nav() const { return view->Navigator(); }
    // Whether button index shows the list's image n: its icon, no text, and that colour drawn.
    void ExpectImage(int index, int n)
    {
        QToolButton* b = Nav()->Button(index);
        EXPECT_EQ(b->icon().cacheKey(), images.Icon(n).cacheKey());
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(Drawn(b), kColors[n]);
    }
    void ExpectText(int index, const QString& text)
    {
        QToolButton* b = Nav()->Button(index);
        EXPECT_TRUE(b->icon().isNull());
        EXPECT_EQ(b->text(), text);
    }
};

TEST(ImageList, IndexesCountAndOutOfRange)
{
    TImageList l;
    int changed = 0;
    QObject::connect(&l, &TImageList::Changed, [&] { ++changed; });
    EXPECT_EQ(l.Size(), QSize(16, 16));
    EXPECT_TRUE(l.Icon(0).isNull());
    EXPECT_EQ(l.Add(Solid(Qt::red)), 0);
    const QIcon icon(Solid(Qt::green));
    EXPECT_EQ(l.Add(icon), 1);
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.Icon(1).cacheKey(), icon.cacheKey());
    EXPECT_FALSE(l.Icon(0).isNull());
    for (int outside : {-1, 2})
        EXPECT_TRUE(l.Icon(outside).isNull()) << outside;
    l.SetWidth(24);
    l.SetHeight(24);
    l.SetHeight(24); // no change, no signal
    EXPECT_EQ(l.Size(), QSize(24, 24));
    l.Clear();
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.Icon(0).isNull());
    EXPECT_EQ(changed, 5); // two adds, two sizes, one clear
}

TEST_F(GridNavigatorImages, ACustomButtonShowsTheImageOfItsIndexElseWhatItHad)
{
    const QIcon own(Solid(Qt::yellow));
    struct Case
    {
        const char* hint;
        int imageIndex;
        bool ownIcon;
        int shown; // the list's image shown, -1: the button's own icon or text
    };
    const Case cases[] = {
        {"Zero", 0, false, 0},           {"Last", 2, false, 2},       {"Past the end", 3, false, -1},
        {"None", -1, false, -1},         {"Big", 1000, false, -1},    {"Own icon kept", 5, true, -1},
        {"Image over its own", 1, true, 1},
    };
    Nav()->SetImages(&images);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        const QString hint = QString::fromUtf8(c.hint);
        const int b = Nav()->AddCustomButton(hint, c.ownIcon ? own : QIcon(), c.imageIndex);
        EXPECT_EQ(Nav()->ButtonImageIndex(b), c.imageIndex);
        EXPECT_EQ(Nav()->ButtonHint(b), hint);
        if (c.shown >= 0)
            ExpectImage(b, c.shown);
        else if (c.ownIcon)
            EXPECT_EQ(Nav()->Button(b)->icon().cacheKey(), own.cacheKey());
        else
            ExpectText(b, hint.left(1));
    }
    // The standard buttons have no index and keep their stock icons.
    const QImage next = Nav()->Button(nbNext)->icon().pixmap(16, 16).toImage();
    Nav()->SetButtonImageIndex(nbNext, 0);
    EXPECT_EQ(Nav()->ButtonImageIndex(nbNext), -1);
    EXPECT_EQ(Nav()->Button(nbNext)->icon().pixmap(16, 16).toImage(), next);
    EXPECT_NE(Drawn(Nav()->Button(nbNext)), kColors[0]);
}

TEST_F(GridNavigatorImages, ButtonsFollowTheListAndTheirIndexWhenEitherChanges)
{
    // Added before the navigator has a list: text until the list comes.
    const int painel = Nav()->AddCustomButton(QStringLiteral("Painel"), QIcon(), 1);
    const int tela = Nav()->AddCustomButton(QStringLiteral("Tela"), QIcon(), 3);
    ExpectText(painel, QStringLiteral("P"));
    Nav()->SetImages(&images);
    EXPECT_EQ(Nav()->Images(), &images);
    ExpectImage(painel, 1);
    ExpectText(tela, QStringLiteral("T"));

    // The list growing to the index shows the image; a new index moves to its image.
    const QColor fourth(250, 130, 0);
    images.Add(Solid(fourth));
    EXPECT_EQ(Nav()->Button(tela)->icon().cacheKey(), images.Icon(3).cacheKey());
    EXPECT_EQ(Drawn(Nav()->Button(tela)), fourth);
    Nav()->SetButtonImageIndex(painel, 2);
    ExpectImage(painel, 2);
    Nav()->SetButtonImageIndex(painel, -1);
    ExpectText(painel, QStringLiteral("P"));
    Nav()->SetButtonImageIndex(painel, 0);

    // Emptied, taken away or gone: the buttons show their text again.
    images.Clear();
    ExpectText(painel, QStringLiteral("P"));
    images.Add(Solid(kColors[0]));
    ExpectImage(painel, 0);
    Nav()->SetImages(nullptr);
    ExpectText(painel, QStringLiteral("P"));

    auto other = std::make_unique<TImageList>();
    other->Add(Solid(kColors[2]));
    Nav()->SetImages(other.get());
    EXPECT_EQ(Nav()->Button(painel)->icon().cacheKey(), other->Icon(0).cacheKey());
    images.Add(Solid(kColors[1])); // the list it left no longer reaches it
    EXPECT_EQ(Nav()->Button(painel)->icon().cacheKey(), other->Icon(0).cacheKey());
    other.reset();
    EXPECT_EQ(Nav()->Images(), nullptr);
    ExpectText(painel, QStringLiteral("P"));
    ExpectText(tela, QStringLiteral("T"));
}

} // namespace
