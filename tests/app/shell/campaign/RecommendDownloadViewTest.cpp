// The recommended-app tiles: the four cards and an unknown type, the button's page (https settings only) and its
// "AddOn" event, the faces that follow the pointer inside the first bounds, the Toolbox tab's tiles, and the
// Edit Video button's page.
#include <QLabel>

#include "../UrlCatcher.h"
#include "CampaignTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/widgets/QNamedImageView.h"
#include "download/DownloadShellSeam.h"
#include "download/ToolBoxDownloadWindow.h"
#include "download/ToolBoxView.h"
#include "services/AnalyticsClient.h"
#include "shell/campaign/FTool.h"
#include "shell/campaign/RecommendDownloadModel.h"
#include "shell/campaign/RecommendDownloadView.h"

using namespace CampaignTest;
using ShellTest::UrlCatcher;

namespace {

// Every test starts and ends with the campaign settings removed, so a page address set in one test
// cannot open in the next. Tests build tiles from models, drive them with the pointer, then read
// the opened pages from a UrlCatcher and the sent events from the shared analytics client.
class RecommendDownloadViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCampaignSettings();
        // The client is shared and outlives a test, so its record is emptied here; CardsByType
        // counts the events from zero.
        AnalyticsClient::shared().clearRecord();
    }
    void TearDown() override { resetCampaignSettings(); }

    // The pointer moved onto the tile, then a click on its button, as a user reaches it.
    static void pressButton(RecommendDownloadView& tile)
    {
        // The tile shows its download face only while the pointer is on it, so the move has to
        // come before the click.
        QVTest::moveLikeUser(&tile, QPoint(100, 70));
        QVTest::clickLikeUser(tile.downloadBtnView());
    }
    static QString lastAddOn()
    {
        const auto events = AnalyticsClient::shared().recordedEvents();
        if (events.isEmpty() || events.last().name != QLatin1String("AddOn")) return QStringLiteral("<none>");
        return events.last().properties.value(QStringLiteral("App")).toString();
    }
};

TEST_F(RecommendDownloadViewTest, CardsByType)
{
    setSetting(CampaignSettings::kEditorStoreKey, QStringLiteral("https://store.example/editor"));
    setSetting(CampaignSettings::kAndroidConverterKey, QStringLiteral("https://play.example/converter"));
    struct Case {
        quint64 type;
        const char* icon;
        const char* title;
        const char* tip;
        const char* product;
        const char* url;
    };
    // Types 1 and 2 expect an empty page because SetUp removed their settings and only those for
    // types 0 and 3 are set above. Type 4 is past the known cards: it keeps its number and has
    // every text empty.
    const Case cases[] = {
        {0, "pic_logo_editor", "Quellix Editor", "Download on Mac App Store", "QuellixEditor", "https://store.example/editor"},
        {1, "pic_logo_screen", "Quellix Screen", "Download on Mac App Store", "QuellixScreen", ""},
        {2, "pic_logo_player", "Quellix Player", "Download on Mac App Store", "QuellixPlay", ""},
        {3, "pic_logo_convert_android", "Quellix Converter", "Download on Google Play Store", "QuellixConverter_Android",
         "https://play.example/converter"},
        {4, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const RecommendDownloadModel card = RecommendDownloadModel::modelWithType(c.type);
        EXPECT_EQ(card.type(), c.type);
        EXPECT_EQ(card.iconName(), QString::fromLatin1(c.icon));
        EXPECT_EQ(card.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(card.tip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(card.desc().isEmpty(), c.type > 3);
        EXPECT_EQ(card.url(), QString::fromLatin1(c.url));

        // Made anew for each case, so the list of opened pages holds only what this tile opened.
        UrlCatcher catcher;
        RecommendDownloadView tile;
        tile.setModel(card);
        tile.show();
        EXPECT_EQ(tile.recommendTitleLabel()->text(), card.title());
        EXPECT_EQ(tile.recommendTipLabel()->toolTip(), card.desc());
        // Two line breaks at most means three lines at most; the label may cut the description,
        // while the tool tip keeps it whole.
        EXPECT_LE(tile.recommendTipLabel()->text().count(QLatin1Char('\n')), 2);
        if (c.type == 0) {
            EXPECT_TRUE(tile.recommendTipLabel()->text().endsWith(QChar(0x2026))); // too long for three lines
        }
        EXPECT_EQ(tile.downloadLabel()->text(), card.tip());
        EXPECT_EQ(tile.appIcon()->imageName(), card.iconName());
        pressButton(tile);
        EXPECT_EQ(lastAddOn(), QString::fromLatin1(c.product)); // sent with or without a page
        // An empty address ends at its first character, so the test on *c.url picks the empty
        // list: type 1 expects no page, type 3 exactly one.
        EXPECT_EQ(catcher.opened, *c.url ? QList<QUrl>{QUrl(QString::fromLatin1(c.url))} : QList<QUrl>{});
    }
    // The record is not cleared between cases, so five clicks must leave exactly five events;
    // showing or hovering a tile must not add one.
    EXPECT_EQ(AnalyticsClient::shared().recordedEvents().size(), 5);
}

TEST_F(RecommendDownloadViewTest, PagesThatAreNotHttpsOpenNothing)
{
    for (const char* page : {"macappstore://apps.example/app/id1?mt=12", "http://store.example/editor", "file:///tmp/x", "junk"}) {
        SCOPED_TRACE(page);
        // The setting changes before each model is built, so the tile gets this round's page. The
        // second address differs from an accepted one only in its scheme, http instead of https.
        setSetting(CampaignSettings::kEditorStoreKey, QString::fromLatin1(page));
        UrlCatcher catcher;
        RecommendDownloadView tile;
        tile.setModel(RecommendDownloadModel::modelWithType(0));
        tile.show();
        pressButton(tile);
        // The Edit Video action uses the same setting by another route, and it has to refuse the
        // page too.
        FTool::openEditorApp();
        EXPECT_TRUE(catcher.opened.isEmpty());
        EXPECT_EQ(lastAddOn(), QStringLiteral("QuellixEditor"));
    }
}

TEST_F(RecommendDownloadViewTest, EditVideoOpensTheEditorsPage)
{
    setSetting(CampaignSettings::kEditorStoreKey, QStringLiteral("https://store.example/editor"));
    setSetting(CampaignSettings::kEditorWebsiteKey, QStringLiteral("https://www.example/editor"));
    UrlCatcher catcher;
    FTool::openEditorApp();
    FTool::openEditorWebsite();
    // The two addresses differ, so mixed-up settings would fail here. The extra parentheses keep
    // the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://store.example/editor")),
                                           QUrl(QStringLiteral("https://www.example/editor"))}));
}

TEST_F(RecommendDownloadViewTest, ThePointerSwitchesTheFacesInsideTheFirstBounds)
{
    setSetting(CampaignSettings::kPlayerStoreKey, QStringLiteral("https://store.example/player"));
    UrlCatcher catcher;
    // In a larger window, so the pointer can leave the tile.
    QWidget window;
    window.resize(600, 400);
    // The window is the parent and deletes the tile at the end of the test, so there is no delete
    // here.
    auto* owned = new RecommendDownloadView(&window);
    RecommendDownloadView& tile = *owned;
    tile.setModel(RecommendDownloadModel::modelWithType(2));
    window.show();
    EXPECT_TRUE(tile.showView()->isVisible());
    EXPECT_FALSE(tile.downloadBgView()->isVisible());
    QVTest::grabWidget(tile, QStringLiteral("RecommendDownloadView"), QStringLiteral("rest"));

    QVTest::moveLikeUser(&tile, QPoint(100, 70));
    EXPECT_TRUE(tile.isHovered());
    EXPECT_FALSE(tile.showView()->isVisible());
    EXPECT_TRUE(tile.downloadBgView()->isVisible());
    QVTest::grabWidget(tile, QStringLiteral("RecommendDownloadView"), QStringLiteral("hovered"));

    // A click outside the button does nothing; on it, the page opens.
    QVTest::clickLikeUser(&tile, QPoint(100, 10));
    EXPECT_TRUE(catcher.opened.isEmpty());
    QVTest::clickLikeUser(tile.downloadBtnView());
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://store.example/player"))});

    // The point is in the window's coordinates: inside its 600 by 400, but off the tile, which
    // must then go back to its resting face.
    QVTest::moveLikeUser(&window, QPoint(500, 350));
    EXPECT_FALSE(tile.isHovered());
    EXPECT_TRUE(tile.showView()->isVisible());
    EXPECT_FALSE(tile.downloadBgView()->isVisible());

    // Made larger, the tile still reacts only inside the bounds it was made with.
    tile.resize(400, 300);
    // (300, 200) lies inside the new 400 by 300 size but outside the first bounds, so the tile
    // must not react; (20, 20) lies inside both.
    QVTest::moveLikeUser(&tile, QPoint(300, 200));
    EXPECT_FALSE(tile.isHovered());
    QVTest::moveLikeUser(&tile, QPoint(20, 20));
    EXPECT_TRUE(tile.isHovered());
}

TEST_F(RecommendDownloadViewTest, TheToolboxTabShowsTheFourCards)
{
    // The tile hook is shared by the whole process, so the earlier one is kept and put back at the
    // end. The install has to come before the view is made, or the view would not hold these
    // tiles.
    const auto saved = DownloadShellSeam::shared().recommendTile;
    RecommendDownloadView::installToolBoxTiles();
    ToolBoxView view;
    ASSERT_EQ(view.tiles().size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The cast gives null for any other kind of widget, and the assertion below stops the test
        // before the pointer is used.
        auto* tile = dynamic_cast<RecommendDownloadView*>(view.tiles()[i]);
        ASSERT_NE(tile, nullptr);
        // Place and type number agree: the tile at index 2 is the card of type 2.
        EXPECT_EQ(tile->model().type(), quint64(i));
        EXPECT_EQ(tile->parentWidget(), &view);
        EXPECT_EQ(tile->geometry(), ToolBoxView::tileFrame(i, ToolBoxView::recommendFrame()));
    }
    view.show();
    QVTest::moveLikeUser(view.tiles()[1], QPoint(50, 50));
    QVTest::grabWidget(view, QStringLiteral("RecommendDownloadView"), QStringLiteral("toolbox-one-hovered"));
    DownloadShellSeam::shared().recommendTile = saved;
}

} // namespace
