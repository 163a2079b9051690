// The conversion row on fixture tasks: the state table, progress and time left, the facts and the two size
// estimates, an unusable task, the context menu's enabling, the click guard, the thumbnail notification, and
// screenshots of each state.
#include <cmath>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "ShellTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/player/AbstractPlayWindow.h"
#include "app/player/PlayWindow.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopView.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QNamedImageView.h"
#include "foundation/NotificationCenter.h"
#include "services/AnalyticsClient.h"
#include "shell/ConvertItemCellRules.h"
#include "shell/ConvertItemCellView.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/ZeziraRaModel.h"

#include <QLabel>

namespace {

using ConvertItemCellRules::Part;
using ShellTest::ManualTime;

// Checks one conversion row against tasks built by hand. Most tests change the task's fields, then
// post a notification or set the task again, because the row reads the task at those moments, and
// finally compare the row's widgets with expected texts, colours and images. Clicks end up in a
// recording delegate that leaves the task's status alone, and a manual clock steps over the click
// guard. The rules for sizes and menu enabling are also tested directly, without a row. Colours
// are compared as #AARRGGBB text, so a wrong alpha fails as well as a wrong hue.
QString hex(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

// Holds a row already showing a ready video task. The row is declared last and so destroyed first,
// while the delegate and the task it refers to still exist.
class ConvertItemCellViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*qApp);
        // The tests move this clock with advance(), so the click guard can be crossed without real
        // waiting.
        time = ManualTime::install();
        ASSERT_TRUE(out.isValid());
        source = QDir(out.path()).filePath(QStringLiteral("holiday.mp4"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content does not have to be playable, since the facts come from the prepared task.
        // The file has to exist, because a task with a missing source is shown as unusable.
        f.write("not really a movie");
        f.close();
        outputFolder = QDir(out.path()).filePath(QStringLiteral("Convert"));
        ASSERT_TRUE(QDir().mkpath(outputFolder));
        // The fraction is deliberate: lengths and estimates count whole seconds, so 60.9 must
        // behave as 60.
        task = ShellTest::videoTask(source, outputFolder, 60.9);
        row.setDelegate(&delegate);
        row.setConvertTask(task);
    }
    void TearDown() override { ManualTime::uninstall(); }

    // Posts with the fixture's task as the sender, which is how a row tells its own task's reports
    // from those of others. The effect can be checked as soon as this returns.
    void post(const char* name) { NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(name), task.get()); }

    std::shared_ptr<ManualTime> time;
    QTemporaryDir out;
    QString source;
    QString outputFolder;
    std::shared_ptr<ConvertTask> task;
    ShellTest::RecordingDelegate delegate;
    ConvertItemCellView row;
};

// Walks one row through statuses 0 to 5 in turn. As the same row is reused, a control left over
// from the previous status shows up as a failure.
TEST_F(ConvertItemCellViewTest, EachStatusShowsExactlyItsControlsTitlesColoursAndImages)
{
    const QString accent = QStringLiteral("#ff0dd4c3");
    const QString failure = QStringLiteral("#ffff4a61");
    const QString white60 = hex(ConvertItemCellRules::white(0.6));
    const QString white87 = hex(ConvertItemCellRules::white(0.87));
    // One line of the state table. Empty strings mean that no text or image is shown; borderColor
    // is compared just when border is above 0, and statusColor just when there is a status text.
    struct Case {
        qint32 status;
        QList<Part> shown;
        QString title, titleColor;
        double border;
        QString borderColor, background, image, statusText, statusColor;
        double height, buttonOffset;
    };
    const QString clear = QStringLiteral("#00000000");
    // Built with setAlphaF instead of written as hex, so that the alpha is rounded by Qt and not
    // by hand.
    QColor faintAccent(0x0D, 0xD4, 0xC3);
    faintAccent.setAlphaF(0.1);
    // Status 0 is ready, 1 waiting, 2 converting, 3 finished and 4 failed. Status 5 is outside
    // these and must leave the row with no controls, title or status text.
    const Case cases[] = {
        {0, {Part::ConvertBG, Part::EditFormat, Part::AudioPop}, "Convert", accent, 1, accent, hex(faintAccent), "", "", "", 42, 0},
        {1, {Part::ConvertBG, Part::ConvertStatusBtn, Part::ConvertStatusLabel}, "Cancel", white60, 1, white60, clear,
         "upgrade_ic_time", "Wating...", white87, 36, 13},
        {2, {Part::ConvertBG, Part::ConvertTimeLabel, Part::ProgressField, Part::ProgressView}, "Cancel", white60, 1,
         white60, clear, "", "", "", 42, 0},
        {3, {Part::ConvertBG, Part::ConvertStatusLabel, Part::ConvertStatusBtn}, "Open Folder", white87, 0, "", accent,
         "convert_ic_progress_success", "Succeeded", accent, 36, 13},
        {4, {Part::ConvertBG, Part::ConvertStatusLabel, Part::ConvertStatusBtn, Part::EditFormat}, "Retry", failure, 1,
         failure, clear, "convert_ic_progress_warning", "Failed", failure, 36, 13},
        {5, {}, "", "", 0, "", clear, "", "", "", 36, 0},
    };
    // Checked in full for each status, so a part that should be hidden is tested as strictly as
    // one that should be shown.
    const Part all[] = {Part::ConvertBG, Part::EditFormat, Part::AudioPop, Part::ConvertStatusBtn,
                        Part::ConvertStatusLabel, Part::ConvertTimeLabel, Part::ProgressField, Part::ProgressView};
    // A fixed size gives the layout real geometry, which the position checks and the clicks below
    // depend on.
    row.resize(1000, ConvertItemCellView::kRowHeight);
    // Alternate rows (looked at before the pointer rests on the row, which lights it).
    row.setRowIndex(2);
    EXPECT_EQ(hex(row.backgroundColor()), QStringLiteral("#ff29272e"));
    row.setRowIndex(1);
    EXPECT_EQ(hex(row.backgroundColor()), QStringLiteral("#ff201f24"));
    row.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        task->status = c.status;
        task->remainingTime = 75;
        post(kConvertStatusChangeNoti);
        // isHidden() reports the part's own flag whatever its parents do, which isVisible() would
        // not. The part's number is printed when the check fails.
        for (Part p : all) EXPECT_EQ(!row.partWidget(p)->isHidden(), c.shown.contains(p)) << int(p);
        EXPECT_TRUE(row.closeConvertBtn()->isHidden());
        const auto& look = row.stateLook();
        EXPECT_EQ(row.convertTitleLabel()->text(), c.title);
        if (!c.title.isEmpty()) {
            EXPECT_EQ(hex(row.convertTitleLabel()->palette().color(QPalette::WindowText)), c.titleColor);
            // Title colour, border and background are skipped for status 5, where there is no
            // button to look at.
            EXPECT_EQ(row.convertBGView()->borderWidth(), c.border);
            if (c.border > 0) EXPECT_EQ(hex(look.borderColor), c.borderColor);
            EXPECT_EQ(hex(row.convertBGView()->backgroundColor()), c.background);
        }
        EXPECT_EQ(row.convertStatusBtn()->imageName(), c.image);
        EXPECT_EQ(row.convertStatusLabel()->text(), c.statusText);
        if (!c.statusText.isEmpty())
            EXPECT_EQ(hex(row.convertStatusLabel()->palette().color(QPalette::WindowText)), c.statusColor);
        EXPECT_EQ(row.conBGHeight(), c.height);
        EXPECT_EQ(look.convertBGCenterY, c.buttonOffset);
        EXPECT_EQ(look.convertStatusCenterY, -25);
        // These three statuses stack the caption over the button: offsets of -25 and 13 from the
        // centre, with y growing downwards, put the button lower.
        if (c.status == 1 || c.status == 3 || c.status == 4)
            EXPECT_GT(row.convertBGView()->geometry().center().y(), row.convertStatusLabel()->geometry().center().y());
        QVTest::grabWidget(row, QStringLiteral("ConvertItemCellView"), QStringLiteral("status-%1").arg(c.status));
        // The buttons under the captions take a user's click (through the row's layers) and carry the captions.
        delegate.requests.clear();
        if (!c.title.isEmpty()) {
            EXPECT_EQ(row.mainButton()->accessibleName(), c.title);
            // The click is delivered as a user's would be, so a layer lying over the button and
            // swallowing the mouse would fail here even though the button itself works.
            QVTest::clickLikeUser(row.mainButton());
            time->advance(1); // past the click guard
        }
        if (c.shown.contains(Part::EditFormat)) {
            EXPECT_EQ(row.editBtn()->accessibleName(), QStringLiteral("Format"));
            QVTest::clickLikeUser(row.editBtn());
        }
        // The requests are listed in the order of the clicks. Status 4 gives "convert:4" then
        // "edit", status 1 gives "convert:1" alone, and status 5 gives an empty list.
        QStringList expected;
        if (!c.title.isEmpty()) expected << QStringLiteral("convert:%1").arg(c.status);
        if (c.shown.contains(Part::EditFormat)) expected << QStringLiteral("edit");
        EXPECT_EQ(delegate.requests, expected);
    }
}

TEST_F(ConvertItemCellViewTest, ProgressShowsPerCentBarAndTimeLeftAndIgnoresNaN)
{
    row.resize(1000, ConvertItemCellView::kRowHeight);
    // The progress parts are shown in status 2, so the row is switched to it before any progress
    // is reported.
    task->status = 2;
    post(kConvertStatusChangeNoti);
    task->progress = 0.456f;
    task->remainingTime = 75;
    post(kConvertProgressChangeNotification);
    // 0.456 is 45.6 per cent, and the text rounds it to 46 instead of cutting it to 45.
    EXPECT_EQ(row.progressField()->text(), QStringLiteral("46%"));
    // Guards the division on the next line, since a bar that was never laid out could have no
    // width.
    ASSERT_GT(row.progressView()->width(), 0);
    // The bar uses the exact fraction, so its fill is 0.456 of the width and not the 0.46 of the
    // text.
    EXPECT_NEAR(row.progressFillWidth() / row.progressView()->width(), 0.456, 1e-6);
    EXPECT_EQ(row.convertTimeLabel()->text(), ZeziraRaModel::returnTimeInfoWithSecond(75));
    // 75 seconds is one minute and 15 seconds, so the text ends with the seconds that remain after
    // the minute.
    EXPECT_TRUE(row.convertTimeLabel()->text().contains(QLatin1String("15 sec(s) left")));
    QVTest::grabWidget(row, QStringLiteral("ConvertItemCellView"), QStringLiteral("progress-46"));

    // A NaN progress drops the whole report: the text stays at 46% and the time left still reads
    // as 75 seconds, although the task now says 12.
    task->progress = std::numeric_limits<float>::quiet_NaN();
    task->remainingTime = 12;
    post(kConvertProgressChangeNotification);
    EXPECT_EQ(row.progressField()->text(), QStringLiteral("46%"));
    EXPECT_EQ(row.convertTimeLabel()->text(), ZeziraRaModel::returnTimeInfoWithSecond(75));

    // Time left follows the task; another task's report changes nothing.
    task->progress = 1.0f;
    task->remainingTime = 12;
    post(kConvertProgressChangeNotification);
    EXPECT_EQ(row.progressField()->text(), QStringLiteral("100%"));
    EXPECT_EQ(row.convertTimeLabel()->text(), ZeziraRaModel::returnTimeInfoWithSecond(12));
    // Same source and output folder but another task object, so the row has to go by the sender
    // and not by the path.
    auto other = ShellTest::videoTask(source, outputFolder, 3);
    other->progress = 0.1f;
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kConvertProgressChangeNotification), other.get());
    EXPECT_EQ(row.progressField()->text(), QStringLiteral("100%"));

    // The output file's real size while it grows.
    QFile partial(QDir(outputFolder).filePath(QStringLiteral("holiday.mp4")));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    // 3 * 1048576 / 2 is 1572864 bytes, which is exactly 1.5 units of 1048576 and reads as 1.50 M.
    partial.write(QByteArray(3 * 1048576 / 2, 'x'));
    partial.close();
    post(kConvertProgressChangeNotification);
    EXPECT_EQ(row.outputFileSizeField()->text(), QStringLiteral("1.50 M"));
}

TEST(ConvertItemCellRules, FileSizeTexts)
{
    // The switch to G comes strictly above 1024 M: exactly 1073741824 bytes is still "1024.00 M",
    // and one byte more is "1.00 G".
    const std::pair<double, const char*> cases[] = {
        {0, "0.00 M"},
        {1024.0 * 1024 * 1024, "1024.00 M"},
        {1024.0 * 1024 * 1024 + 1, "1.00 G"},
        {1.5 * 1048576, "1.50 M"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ConvertItemCellRules::fileSizeStringWithFileSize(bytes), QString::fromLatin1(text)) << bytes;
}

TEST_F(ConvertItemCellViewTest, FactsAndTheEstimateOfAVideoOutput)
{
    // 7500 + 128 kbit/s over 60.9 s, no output file yet: the whole 60 s count.
    EXPECT_EQ(row.outputFileSizeField()->text(), QStringLiteral("57.21 M"));
    // 60 x 7628 / 1000 is 457.68, and an eighth of that is 57.21, the number in the text.
    // Multiplied by 1048576 it is stored as whole bytes, with the fraction cut off by the cast.
    EXPECT_EQ(task->outputParams->fileSize, static_cast<quint64>(60.0 * 7628 / 1000 * 0.125 * 1048576));
    EXPECT_EQ(row.videoNameField()->text(), QStringLiteral("holiday.mp4"));
    EXPECT_FALSE(row.nameStruckThrough());
    EXPECT_EQ(row.rowAlpha(), 1.0);
    EXPECT_EQ(row.inputFormatField()->text(), QStringLiteral("MP4"));
    EXPECT_EQ(row.inputSizeField()->text(), QStringLiteral("1920x1080"));
    EXPECT_EQ(row.inputSizeImageView()->imageName(), QStringLiteral("convert_ic_type_resolution"));
    EXPECT_EQ(row.inputFileSizeField()->text(), QStringLiteral("3.00 M"));
    // 60.9 seconds reads as one minute exactly; rounding up would give 01:01.
    EXPECT_EQ(row.inputLengthField()->text(), QStringLiteral("01:00"));
    EXPECT_EQ(row.outputLengthField()->text(), QStringLiteral("01:00"));
    EXPECT_EQ(row.outputSizeImageView()->imageName(), QStringLiteral("convert_ic_type_resolution"));
    EXPECT_EQ(row.fileTypeIcon()->imageName(), QStringLiteral("convert_ic_type_video"));
    EXPECT_FALSE(row.outputFileSizeField()->isHidden());
    EXPECT_EQ(row.audioPopView()->items(), QStringList{QStringLiteral("MP4,Stereo")});
    EXPECT_EQ(row.outputSizeField()->text(), ConvertItemCellRules::sizeText(task->outputParams->videoSize.width(),
                                                                            task->outputParams->videoSize.height()));

    // A preparing task: the edit control is off and its label dimmed.
    task->isConfigData = true;
    // The flag was changed without a notification, so the same task is set again to make the row
    // read it.
    row.setConvertTask(task);
    EXPECT_FALSE(row.editBtn()->isEnabled());
    EXPECT_NEAR(row.editFormatBtnLbl()->palette().color(QPalette::WindowText).alphaF(), 0.4, 0.01);
}

// The colours the row's texts are drawn in, read from a grab: the source's facts at 0.6 white, the name, the
// output's facts and the status text at 0.87 (the theme must not paint them all pure white).
TEST_F(ConvertItemCellViewTest, FactsAndStatusAreDrawnInTheirOwnWhites)
{
    row.resize(1000, ConvertItemCellView::kRowHeight);
    // An odd index selects the darker ground, #201f24, which the expected brightness below is
    // computed from.
    row.setRowIndex(1);
    task->status = 1; // waiting: "Cancel" at 0.6 and "Wating..." at 0.87
    post(kConvertStatusChangeNoti);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(row, QStringLiteral("ConvertItemCellView"), QStringLiteral("colours"));
    ASSERT_TRUE(grab.ok());
    // Red stands for the whole ground colour, which is close enough to grey for the tolerances
    // used here.
    const int ground = row.backgroundColor().red();
    struct Case {
        QLabel* label;
        double alpha;
    };
    const Case cases[] = {{row.inputFormatField(), 0.6},  {row.inputLengthField(), 0.6},
                          {row.convertTitleLabel(), 0.6}, {row.videoNameField(), 0.87},
                          {row.outputFormatField(), 0.87}, {row.convertStatusLabel(), 0.87}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label->text().toStdString());
        // An empty label would leave nothing but background to measure, so it is ruled out before
        // the pixels are read.
        ASSERT_FALSE(c.label->text().isEmpty());
        // The brightest pixel inside the label is the one most fully covered by a stroke; edge
        // pixels are blended with the ground and are darker.
        const QColor drawn = QVTest::brightestPixel(grab.at1x, QVTest::rectIn(*c.label, row));
        // A fully covered pixel is the white at that alpha over the row; thin strokes may stay a little under.
        const double expected = c.alpha * 255 + (1 - c.alpha) * ground;
        EXPECT_LE(drawn.red(), expected + 6) << qPrintable(drawn.name());
        EXPECT_GE(drawn.red(), expected - 45) << qPrintable(drawn.name());
        EXPECT_NEAR(drawn.green(), drawn.red(), 8) << "a grey";
    }
}

// An audio file has no resolution, so the row puts the file size in the field where a video shows
// its dimensions and hides the separate file size field.
TEST_F(ConvertItemCellViewTest, AnAudioSourceAndOutputShowTheirSizesWithTheFileIcons)
{
    auto input = task->inputParams;
    input->filePath = QDir(out.path()).filePath(QStringLiteral("song.mp3"));
    input->formatType = QStringLiteral("MP3");
    input->fileSize = 5 * 1048576;
    task->outputParams->formatType = QStringLiteral("MP3");
    // With no video bit rate the estimate rests on the audio's 128 kbit/s alone: 60 x 128 / 1000 /
    // 8 is 0.96.
    task->outputParams->video_bitrates = QStringLiteral("0");
    // The parameters were edited in place, so the task is set again for the row to pick them up.
    row.setConvertTask(task);
    EXPECT_EQ(row.inputSizeField()->text(), QStringLiteral("5.00 M"));
    EXPECT_EQ(row.inputSizeImageView()->imageName(), QStringLiteral("convert_ic_type_save"));
    EXPECT_TRUE(row.inputFileSizeField()->isHidden());
    EXPECT_TRUE(row.inputFileSizeImageView()->isHidden());
    EXPECT_EQ(row.outputSizeImageView()->imageName(), QStringLiteral("convert_ic_type_save"));
    EXPECT_TRUE(row.outputFileSizeField()->isHidden());
    EXPECT_EQ(row.fileTypeIcon()->imageName(), QStringLiteral("convert_ic_type_music"));
    EXPECT_EQ(row.outputFormatImageView()->imageName(), QStringLiteral("convert_ic_type_music"));
    EXPECT_EQ(row.outputSizeField()->text(), QStringLiteral("0.96 M")); // 128 kbit/s over 60 s
    QVTest::grabWidget(row, QStringLiteral("ConvertItemCellView"), QStringLiteral("audio"));
}

TEST_F(ConvertItemCellViewTest, AnUnusableTaskIsStruckThroughAtSixTenths)
{
    // The path points at a file that was not created, which is what makes this task unusable.
    auto gone = ConvertTask::taskWithFilePath(QDir(out.path()).filePath(QStringLiteral("gone.mp4")), task->outputParams);
    gone->fileName = QStringLiteral("gone");
    // Borrows the facts of the usable task, so the missing source is what sets this one apart.
    gone->inputParams = task->inputParams;
    row.setConvertTask(gone);
    EXPECT_TRUE(row.nameStruckThrough());
    EXPECT_EQ(row.rowAlpha(), 0.6);
    EXPECT_EQ(row.videoNameField()->text(), QStringLiteral("gone.mp4"));
    QVTest::grabWidget(row, QStringLiteral("ConvertItemCellView"), QStringLiteral("unusable"));

    // Open File Location on a missing source asks, and only a confirmation removes.
    QList<std::function<void(bool)>> asked;
    // The prompt keeps the answer callbacks instead of calling them, so the test can decline one
    // and confirm the other afterwards. It replaces the prompt for the whole class, not for this
    // row alone.
    ConvertItemCellView::setImportErrorPrompt([&](QWidget*, std::function<void(bool)> answer) { asked.append(answer); });
    row.openFolder();
    row.openFolder();
    ASSERT_EQ(asked.size(), 2);
    // Declining must not reach the delegate; the confirmation that follows produces a single
    // "remove".
    asked[0](false);
    EXPECT_TRUE(delegate.requests.isEmpty());
    asked[1](true);
    EXPECT_EQ(delegate.requests, QStringList{QStringLiteral("remove")});
    // The prompt refers to a local list, so it has to be taken out before the test returns.
    ConvertItemCellView::setImportErrorPrompt(nullptr);

    // No task at all: nothing fails.
    row.setConvertTask(nullptr);
    row.convertBtnClick();
}

// Tests the enabling rules on plain values first, then checks that a real row's menu follows them.
TEST_F(ConvertItemCellViewTest, MenuEnablingFollowsTheStatusAndTheMerge)
{
    using A = ConvertItemCellRules::MenuAction;
    // The first four fields are the input, in the order MenuContext takes them; the rest are the
    // expected answers for the five actions.
    struct Case {
        qint32 status;
        bool disable;
        qsizetype count;
        bool combining;
        bool convertNow, play, open, remove, clearAll;
    };
    // Convert Now is open to statuses 0, 1 and 4, and Remove is barred while converting. Clear All
    // is barred in the one case where a merge is converting a single task: with a count of 2 it is
    // enabled again. Disabling turns off the other four actions but leaves Clear All on.
    const Case cases[] = {
        {0, false, 3, false, true, true, true, true, true},
        {1, false, 3, false, true, true, true, true, true},
        {2, false, 3, false, false, true, true, false, true},
        {3, false, 3, false, false, true, true, true, true},
        {4, false, 3, false, true, true, true, true, true},
        {2, false, 1, true, false, true, true, false, false},
        {2, false, 2, true, false, true, true, false, true},
        {0, true, 1, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        const ConvertItemCellRules::MenuContext context{c.status, c.disable, c.count, c.combining};
        SCOPED_TRACE(testing::Message() << c.status << c.disable << c.count << c.combining);
        EXPECT_EQ(ConvertItemCellRules::handlesMenuAction(A::ConvertNow, context), c.convertNow);
        EXPECT_EQ(ConvertItemCellRules::handlesMenuAction(A::Play, context), c.play);
        EXPECT_EQ(ConvertItemCellRules::handlesMenuAction(A::OpenFileLocation, context), c.open);
        EXPECT_EQ(ConvertItemCellRules::handlesMenuAction(A::RemoveCurrentTask, context), c.remove);
        EXPECT_EQ(ConvertItemCellRules::handlesMenuAction(A::ClearAll, context), c.clearAll);
    }

    // The row's menu: five items in order, enabled as the row answers when it opens; none while disabled.
    ASSERT_NE(row.contextMenu(), nullptr);
    QStringList titles;
    for (QAction* a : row.contextMenu()->actions()) titles.append(a->text());
    EXPECT_EQ(titles, (QStringList{"Convert Now", "Play", "Open File Location", "Remove Current Task", "Clear All"}));
    // Changed without a notification, so the right answers can come just from asking again when
    // the menu is about to open.
    task->status = 2;
    Q_EMIT row.contextMenu()->aboutToShow();
    QList<bool> enabled;
    for (QAction* a : row.contextMenu()->actions()) enabled.append(a->isEnabled());
    // The same answers as the table's line for status 2 without a merge.
    EXPECT_EQ(enabled, (QList<bool>{false, true, true, false, true}));
    // The merge's notifications switch the mouse actions off and on.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kCellHighLightedNoUpdateNotificationKey));
    // The notification was posted without a sender, so it is not tied to a particular task as a
    // progress report is.
    EXPECT_TRUE(row.disableMouseAction());
    EXPECT_FALSE(row.respondsTo(A::Play));
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kCellHighLightedUpdateNotificationKey));
    EXPECT_FALSE(row.disableMouseAction());
    row.setDisableMenu(true);
    // Disabling takes the menu away altogether instead of greying its items, and enabling it again
    // brings one back.
    EXPECT_EQ(row.contextMenu(), nullptr);
    row.setDisableMenu(false);
    EXPECT_NE(row.contextMenu(), nullptr);
}

TEST_F(ConvertItemCellViewTest, PlayOpensTheSourceThroughTheOpeningSteps)
{
    // The application's hook, when set, gets the source.
    QStringList opened;
    // The hook belongs to the class and captures a local list, so it is cleared right after the
    // call and before the result is checked.
    ConvertItemCellView::setPlayOpener([&](const QString& path) { opened << path; });
    row.playAction();
    ConvertItemCellView::setPlayOpener({});
    EXPECT_EQ(opened, QStringList{source});

    // Unset: a source with a duration opens in the system-player window, shown and first in the recent list.
    QV_REQUIRE_FIXTURE(movie, "pattern.mp4");
    // Empties the recent list, so that after playing it must hold this movie and nothing else.
    AbstractPlayWindow::removeOpenRecentedList();
    auto timed = ShellTest::videoTask(movie, outputFolder, 4);
    row.setConvertTask(timed);
    // The wait below counts open windows, so a window left over from elsewhere would make it pass
    // too early.
    ASSERT_TRUE(PlayWindow::openWindows().isEmpty());
    row.playAction();
    // The window opens when the file's check, run off the main thread, answers.
    ASSERT_TRUE(QVTest::waitUntil([] { return PlayWindow::openWindows().size() == 1; }, 10000));
    PlayWindow* window = PlayWindow::openWindows().first();
    EXPECT_EQ(window->filePath(), movie);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(AbstractPlayWindow::cacheFiles().value_or(QStringList()), QStringList{movie});
    window->close();
    // A deferred delete normally waits for the event loop. Delivering it here lets the closed
    // window be destroyed before the list of open windows is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(PlayWindow::openWindows().isEmpty());
}

// The guard must still hold 0.3 seconds after a click and be over at 0.6. The clock is moved by
// hand, so the result does not depend on the speed of the machine.
TEST_F(ConvertItemCellViewTest, TwoClicksInsideTheGuardSendOneRequest)
{
    row.resize(1000, ConvertItemCellView::kRowHeight);
    row.show();
    // The recorder is shared by the process, and the event count below has to start from nothing.
    AnalyticsClient::shared().clearRecord();
    task->status = 1;
    row.refreshView();
    QVTest::clickLikeUser(row.mainButton());
    time->advance(0.3);
    QVTest::clickLikeUser(row.mainButton());
    EXPECT_EQ(delegate.requests, QStringList{QStringLiteral("convert:1")}); // waiting: the list cancels it
    time->advance(0.3);                                                     // 0.6 s after the first
    EXPECT_TRUE(row.isConvertEnabled());
    // The row is not refreshed after this change, so "convert:2" shows that the request carries
    // the task's status at the moment of the click.
    task->status = 2;
    QVTest::clickLikeUser(row.mainButton());
    EXPECT_EQ(delegate.requests, (QStringList{"convert:1", "convert:2"}));
    // The usage event goes out for a task that is not converting only.
    const auto events = AnalyticsClient::shared().recordedEvents();
    // Three clicks leave one event: the second was dropped by the guard, and the third came while
    // the task was converting.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].name, QStringLiteral("Converter"));
    EXPECT_EQ(events[0].properties, (QVariantMap{{"Type", "Single"}, {"Count", "1"}, {"UseMerge", "NO"}}));

    // Edit (shown on a ready task), remove and clear all reach the delegate; without one nothing fails.
    delegate.requests.clear();
    task->status = 0;
    // The edit button is hidden in the statuses used above, so the row has to be redrawn as ready
    // before it can be clicked.
    row.refreshView();
    QVTest::clickLikeUser(row.editBtn());
    row.closeConvert();
    row.removeAllConvert();
    EXPECT_EQ(delegate.requests, (QStringList{"edit", "remove", "removeAll"}));
    row.setDelegate(nullptr);
    // Moves past the guard, so the press is not simply dropped and the case without a delegate is
    // really reached.
    time->advance(1);
    row.convertBtnClick();
}

TEST_F(ConvertItemCellViewTest, AThumbnailNotificationForAnotherFileLeavesTheRowAlone)
{
    QImage picture(170, 100, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The picture is in place from the start, so the path in the notification is what decides
    // whether the row shows it.
    task->thumbImg = picture;
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kFetchTaskThumbFinishNoti), nullptr,
                                                         {{kFetchTaskThumbFilePathKey, QStringLiteral("/elsewhere.mp4")}});
    // The row updates on a later turn of the event loop, so time is given for a wrong update to
    // appear before the icon is checked.
    QVTest::pumpFor(50);
    EXPECT_TRUE(row.thumbImgBtn()->icon().isNull());
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kFetchTaskThumbFinishNoti), task.get(),
                                                         {{kFetchTaskThumbFilePathKey, source}});
    EXPECT_TRUE(row.thumbImgBtn()->icon().isNull()) << "shown on a later turn of the main queue";
    // Waits for the matching path to take effect, which also shows that the row was listening when
    // it ignored the other one.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !row.thumbImgBtn()->icon().isNull(); }));
}

} // namespace
