/*
 * Drives the three preset editors with simulated mouse and keyboard input and checks what their
 * save and dismiss handlers receive. A test takes an editor from kEditors, builds a preset with
 * presetFor() and passes both to open(), which loads the window and connects a Calls log; pick()
 * and typeName() then change fields as a user would. The windows are shared between tests while
 * the log is local to one, so TearDown clears the handlers. The central rule is that an editor
 * works on a copy: changes leave it only through the save handler.
 */
#include "presets/PresetEditorWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopView.h"
#include "controls/widgets/PopMenu.h"
#include "controls/widgets/QTitleBarButton.h"
#include "controls/widgets/QTitleBarView.h"
#include "presets/CreateAudioConvertWindow.h"
#include "presets/CreateConvertWindow.h"
#include "presets/CreateDeviceWindow.h"
#include "presets/PresetEditorPopView.h"
#include "tasks/VideoParams.h"

namespace {

using Pop = PresetEditorPop;

// The window is held as a function, not a pointer, so filling the static table builds no widget;
// widgets may only be made once QApplication exists.
struct Editor {
    const char* name;
    PresetEditorWindow* (*window)();
    bool audioOnly;
};

// The casts give each lambda the exact return type that the function pointer needs. Order matters:
// some tests use kEditors[0] directly and rely on it being an editor with video fields.
const Editor kEditors[] = {
    {"format", [] { return static_cast<PresetEditorWindow*>(CreateConvertWindow::window()); }, false},
    {"device", [] { return static_cast<PresetEditorWindow*>(CreateDeviceWindow::window()); }, false},
    {"audio", [] { return static_cast<PresetEditorWindow*>(CreateAudioConvertWindow::window()); }, true},
};

// The values differ from those CreateHandsOverTheEditedCopy picks later (H264 against MPEG-4, 25
// against 30, 44100 against 48000 or 8000), so its checks on the saved copy can't pass on a value
// that was simply left alone.
std::shared_ptr<VideoParams> presetFor(const Editor& e)
{
    if (e.audioOnly) {
        auto p = VideoParams::defaultParamsForAudio();
        p->name = QStringLiteral("MP3-custom-1");
        p->sample_rates = QStringLiteral("44100");
        return p;
    }
    auto p = VideoParams::defaultParams();
    p->name = QStringLiteral("MP4-custom-1");
    p->video_codes = QStringLiteral("H264");
    p->video_bitrates = QStringLiteral("5000");
    p->frame_rates = QStringLiteral("25");
    p->resolutions = QStringLiteral("HD 720P");
    p->sample_rates = QStringLiteral("44100");
    p->customSizesArr = QStringList{QStringLiteral("{640, 480}"), QStringLiteral("{1280, 720}")};
    return p;
}

// What the handlers heard, in order.
struct Calls {
    // Both handlers append to this one list, so a single comparison checks the sequence and also
    // that neither ran twice.
    QStringList order;
    // Null until the save handler runs. It keeps the very pointer handed over, which lets a test
    // tell a copy from the caller's own object.
    std::shared_ptr<VideoParams> saved;
};

// Opens an editor the way its page does: size, centre, show, load, mode, key, then both handlers.
PresetEditorWindow* open(const Editor& e, const std::shared_ptr<VideoParams>& preset, bool create, Calls& calls)
{
    PresetEditorWindow* w = e.window();
    // Create 677; edit 641, or 481 without audio; the device page always 677.
    int height = 677;
    if (!create && e.window() != CreateDeviceWindow::window()) height = preset->supportAudio ? 641 : 481;
    w->resize(658, height);
    w->center();
    w->show();
    w->raise();
    // Mode and preset are set in opposite orders for the two cases, so the window has to give the
    // right result whichever of the two calls comes first.
    if (create) {
        w->updateWithVideoParams(preset);
        w->setIsCreateMode(true);
    } else {
        w->setIsCreateMode(false);
        w->updateWithVideoParams(preset);
    }
    w->activateWindow();
    // The log is captured by reference and must live for as long as the window can call the
    // handler. Handlers are set after loading, so on a reopening the previous opening's handlers
    // are still in place while the new preset loads.
    w->setSavehandle([&calls](const std::shared_ptr<VideoParams>& p) {
        calls.order << QStringLiteral("save");
        calls.saved = p;
    });
    w->setDisapperHandle([&calls] { calls.order << QStringLiteral("dismiss"); });
    return w;
}

// Returns null if the window has no view for this pop. pick() checks for that; shownTitle() and
// the tests that use the result directly need a pop the window really has. The cast is unchecked
// and relies on popView() holding PresetEditorPopView objects.
BasePopView* field(PresetEditorWindow& w, Pop pop)
{
    auto* view = static_cast<PresetEditorPopView*>(w.popView(pop));
    return view ? view->field() : nullptr;
}

QString shownTitle(PresetEditorWindow& w, Pop pop) { return field(w, pop)->titleLbl()->text(); }

// Opens the field's menu with a click and clicks the row of `entry`.
void pick(PresetEditorWindow& w, Pop pop, const QString& entry)
{
    // A failed ASSERT in a helper leaves only the helper, so the calling test still runs on after
    // it.
    BasePopView* f = field(w, pop);
    ASSERT_TRUE(f);
    // The index in items() is reused below for the menu's views(), so both must be in the same
    // order. An unknown entry gives -1 and stops here, before at() is called with it.
    const qsizetype row = f->items().indexOf(entry);
    ASSERT_GE(row, 0) << qPrintable(entry);
    QVTest::clickLikeUser(f->btn());
    ASSERT_TRUE(f->popMenu());
    ASSERT_TRUE(f->popMenu()->isVisible());
    BasePopMenuCell* cell = f->popMenu()->views().at(row);
    // A long menu scrolls, and a row outside the visible part can't be hit by a mouse click.
    f->popMenu()->contentScroll()->ensureWidgetVisible(cell);
    QVTest::clickLikeUser(cell);
    EXPECT_FALSE(f->popMenu()->isVisible());
    EXPECT_EQ(f->titleLbl()->text(), entry);
}

// Clears the field by selecting all and pressing Backspace, then types. Key events make QLineEdit
// emit textEdited, which setText() would not do. An empty name just leaves the field cleared.
void typeName(PresetEditorWindow& w, const QString& name)
{
    QVTest::clickLikeUser(w.nameField());
    w.nameField()->selectAll();
    QTest::keyClick(w.nameField(), Qt::Key_Backspace);
    if (!name.isEmpty()) QTest::keyClicks(w.nameField(), name);
}

class PresetEditorWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DarkTheme::install(*qApp); }
    // The shared windows outlive each test: drop handlers that point into it.
    void TearDown() override
    {
        // Goes through the whole table, not only the editor the test used, so no test has to tidy
        // up after itself, even if an ASSERT ended it early.
        for (const Editor& e : kEditors) {
            e.window()->hide();
            e.window()->setSavehandle({});
            e.window()->setDisapperHandle({});
        }
    }
};

} // namespace

// The visibility check holds in any test order: a window is either just built and not yet shown,
// or was hidden by an earlier TearDown.
TEST_F(PresetEditorWindowTest, EachEditorIsOneSharedWindow)
{
    for (const Editor& e : kEditors) {
        PresetEditorWindow* w = e.window();
        EXPECT_EQ(e.window(), w) << e.name;
        // Built in edit mode with no preset.
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_NE(kEditors[0].window(), kEditors[1].window());
}

// Create mode: picks by mouse, a typed name, Create: save then dismiss, with the caller's preset untouched
// until then.
TEST_F(PresetEditorWindowTest, CreateHandsOverTheEditedCopy)
{
    for (const Editor& e : kEditors) {
        SCOPED_TRACE(e.name);
        Calls calls;
        auto preset = presetFor(e);
        // A snapshot of the values, compared again before and after saving; comparing pointers
        // would not reveal a change made inside the preset.
        const QVariantMap before = preset->info();
        PresetEditorWindow* w = open(e, preset, true, calls);
        EXPECT_EQ(w->titleLbl()->text(), QStringLiteral("Create"));
        EXPECT_EQ(w->createView()->text(), QStringLiteral("Create"));
        EXPECT_EQ(w->cancelCreateView()->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(field(*w, Pop::Format)->isVisible());
        EXPECT_EQ(w->nameField()->text(), preset->name.value());

        if (e.audioOnly) {
            // Choosing a format also resets what depends on it: the name becomes the format plus
            // "-custom-", and for AMR the rate drops from 44100 to 8000 and the channels become
            // Mono.
            pick(*w, Pop::Format, QStringLiteral("AMR"));
            EXPECT_EQ(w->nameField()->text(), QStringLiteral("AMR-custom-"));
            EXPECT_EQ(shownTitle(*w, Pop::SampleRate), QStringLiteral("8000 Hz"));
            EXPECT_EQ(shownTitle(*w, Pop::Channels), QStringLiteral("Mono"));
            QVTest::clickLikeUser(w->qualityButton(PresetEditorModel::kMediumQualityTag));
            EXPECT_EQ(shownTitle(*w, Pop::AudioBitRate), QStringLiteral("96 kbps"));
        } else {
            // The format has to be picked first, because it rewrites the name and can change
            // dependent fields, which would undo earlier picks.
            pick(*w, Pop::Format, QStringLiteral("MKV"));
            EXPECT_EQ(w->nameField()->text(), QStringLiteral("MKV-custom-"));
            pick(*w, Pop::VideoEncoder, QStringLiteral("MPEG-4"));
            pick(*w, Pop::FrameRate, QStringLiteral("30 FPS"));
            pick(*w, Pop::AudioEncoder, QStringLiteral("AC-3"));
            pick(*w, Pop::SampleRate, QStringLiteral("48000 Hz"));
            pick(*w, Pop::Channels, QStringLiteral("Mono"));
            QVTest::clickLikeUser(w->qualityButton(PresetEditorModel::kHighQualityTag));
            EXPECT_EQ(shownTitle(*w, Pop::VideoBitRate), QStringLiteral("12000 kbps"));
        }
        // Typed after the format pick, which would otherwise replace the name again.
        typeName(*w, QStringLiteral("Holiday"));
        QVTest::grabWidget(*w, QStringLiteral("PresetEditorWindow"), QStringLiteral("%1-create").arg(QLatin1String(e.name)));
        EXPECT_EQ(preset->info(), before);
        EXPECT_TRUE(calls.order.isEmpty());

        // Up to this click the edits live only in the window; the two checks just above would
        // catch one that leaked out early.
        QVTest::clickLikeUser(w->createView());
        EXPECT_EQ(calls.order, (QStringList{QStringLiteral("save"), QStringLiteral("dismiss")}));
        EXPECT_FALSE(w->isVisible());
        ASSERT_TRUE(calls.saved);
        EXPECT_NE(calls.saved, preset);
        EXPECT_EQ(calls.saved->name, QStringLiteral("Holiday"));
        EXPECT_EQ(preset->info(), before);
        if (e.audioOnly) {
            EXPECT_EQ(calls.saved->formatType, QStringLiteral("AMR"));
            // The menu shows units but the preset stores the bare number: "8000 Hz" is saved as
            // "8000", and likewise "30 FPS" as "30" and "12000 kbps" as "12000".
            EXPECT_EQ(calls.saved->sample_rates, QStringLiteral("8000"));
            EXPECT_EQ(calls.saved->channels, QStringLiteral("Mono"));
            EXPECT_EQ(calls.saved->audio_bitrates, QStringLiteral("96"));
        } else {
            EXPECT_EQ(calls.saved->formatType, QStringLiteral("MKV"));
            EXPECT_EQ(calls.saved->video_codes, QStringLiteral("MPEG-4"));
            EXPECT_EQ(calls.saved->frame_rates, QStringLiteral("30"));
            EXPECT_EQ(calls.saved->audio_codes(), QStringLiteral("AC-3"));
            EXPECT_EQ(calls.saved->sample_rates, QStringLiteral("48000"));
            EXPECT_EQ(calls.saved->channels, QStringLiteral("Mono"));
            EXPECT_EQ(calls.saved->video_bitrates, QStringLiteral("12000"));
        }
    }
}

// Edit mode: Cancel, the title-bar close and Escape each dismiss once and save nothing; Done with an empty
// name hands the empty name over.
TEST_F(PresetEditorWindowTest, EveryEndDismissesOnceAndOnlyDoneSaves)
{
    enum class End { Cancel, Close, Escape, Done };
    for (const Editor& e : kEditors) {
        for (End end : {End::Cancel, End::Close, End::Escape, End::Done}) {
            SCOPED_TRACE(testing::Message() << e.name << " end " << static_cast<int>(end));
            Calls calls;
            auto preset = presetFor(e);
            const QVariantMap before = preset->info();
            PresetEditorWindow* w = open(e, preset, false, calls);
            EXPECT_EQ(w->titleLbl()->text(), QStringLiteral("Edit"));
            EXPECT_EQ(w->createView()->text(), QStringLiteral("Done"));
            EXPECT_FALSE(field(*w, Pop::Format)->isVisible());
            // Both fields are changed before every kind of end, so Cancel, Close and Escape have
            // real edits to discard.
            pick(*w, Pop::AudioBitRate, QStringLiteral("256 kbps"));
            typeName(*w, QString());
            switch (end) {
            case End::Cancel: QVTest::clickLikeUser(w->cancelCreateView()); break;
            case End::Close: w->close(); break;
            case End::Escape: QTest::keyClick(w->nameField(), Qt::Key_Escape); break;
            case End::Done: QVTest::clickLikeUser(w->createView()); break;
            }
            EXPECT_FALSE(w->isVisible());
            if (end == End::Done) {
                EXPECT_EQ(calls.order, (QStringList{QStringLiteral("save"), QStringLiteral("dismiss")}));
                ASSERT_TRUE(calls.saved);
                EXPECT_EQ(calls.saved->name, QString());
                EXPECT_EQ(calls.saved->audio_bitrates, QStringLiteral("256"));
                // The copy keeps the ID of the preset it was made from, even though it is another
                // object.
                EXPECT_EQ(calls.saved->ID, preset->ID);
            } else {
                EXPECT_EQ(calls.order, QStringList{QStringLiteral("dismiss")});
            }
            EXPECT_EQ(preset->info(), before);
            // A hidden window ends nothing more.
            w->close();
            EXPECT_EQ(calls.order.count(QStringLiteral("dismiss")), 1);
        }
    }
}

// The window manager adds no title of its own (the window is frameless): the title shows once, in the
// window's own strip, whose close button, pressed through the window, ends the opening as a close does.
TEST_F(PresetEditorWindowTest, TheTitleShowsOnceInTheWindowsOwnStrip)
{
    for (const Editor& e : kEditors) {
        SCOPED_TRACE(e.name);
        Calls calls;
        PresetEditorWindow* w = open(e, presetFor(e), false, calls);
        // The window has to be on screen before its strip and close button are tested with a real
        // click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(w->titleLbl()->text(), QStringLiteral("Edit"));
        EXPECT_TRUE(w->titleLbl()->isVisible());
        QWidget* close = w->titleBar()->closeButton();
        ASSERT_TRUE(close->isVisible());
        QVTest::clickLikeUser(close);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(calls.order, QStringList{QStringLiteral("dismiss")});
    }
}

// Reopening replaces the working copy, the mode and the handlers; a menu left open is closed.
TEST_F(PresetEditorWindowTest, ReopeningStartsAfresh)
{
    const Editor& e = kEditors[0];
    Calls first;
    PresetEditorWindow* w = open(e, presetFor(e), true, first);
    // Fetched once and used again after the second open(), which works because reopening reuses
    // the same window and fields.
    BasePopView* rates = field(*w, Pop::SampleRate);
    QVTest::clickLikeUser(rates->btn());
    ASSERT_TRUE(rates->popMenu()->isVisible());
    Calls second;
    auto other = presetFor(e);
    other->formatType = QStringLiteral("MOV");
    other->name = QStringLiteral("Other");
    // Opens again without ending the first opening. That opening is dropped silently: its log must
    // stay empty, and only the second one hears the Escape below.
    open(e, other, false, second);
    EXPECT_FALSE(rates->popMenu()->isVisible());
    EXPECT_EQ(w->nameField()->text(), QStringLiteral("Other"));
    EXPECT_EQ(w->videoParams()->formatType, QStringLiteral("MOV"));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(first.order.isEmpty());
    EXPECT_EQ(second.order, QStringList{QStringLiteral("dismiss")});
}

TEST_F(PresetEditorWindowTest, Screenshots)
{
    for (const Editor& e : kEditors) {
        Calls calls;
        PresetEditorWindow* w = open(e, presetFor(e), false, calls);
        QVTest::grabWidget(*w, QStringLiteral("PresetEditorWindow"), QStringLiteral("%1-edit").arg(QLatin1String(e.name)));
        // Ends this opening so that the next one starts from a hidden window with its own height.
        QVTest::clickLikeUser(w->cancelCreateView());
        if (e.audioOnly) continue;
        auto silent = presetFor(e);
        // Without audio the format editor opens at 481 instead of 641 and the audio fields are
        // hidden; the device editor keeps 677.
        silent->supportAudio = false;
        w = open(e, silent, false, calls);
        EXPECT_FALSE(field(*w, Pop::SampleRate)->isVisible());
        QVTest::grabWidget(*w, QStringLiteral("PresetEditorWindow"), QStringLiteral("%1-noaudio").arg(QLatin1String(e.name)));
        QVTest::clickLikeUser(w->cancelCreateView());
    }
}

// A click on the window's background ends editing of the name field.
TEST_F(PresetEditorWindowTest, BackgroundClickEndsNameEditing)
{
    Calls calls;
    PresetEditorWindow* w = open(kEditors[0], presetFor(kEditors[0]), false, calls);
    // A widget reports focus only while its window is active, and activation comes from the window
    // system with a delay, hence the wait of up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    w->nameField()->setFocus();
    ASSERT_TRUE(w->nameField()->hasFocus());
    // A point near the left edge at half height, (10, 320) for a window 641 high. It has to miss
    // every control, so a change of layout may require another point.
    QVTest::clickLikeUser(w, QPoint(10, w->height() / 2));
    EXPECT_FALSE(w->nameField()->hasFocus());
    EXPECT_TRUE(calls.order.isEmpty());
}
