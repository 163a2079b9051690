// The track table over 500 clip cells (10 video tracks of 50 clips): one layout pass (updateAllSource), one
// step of a clip drag (frame correction with snapping, the group move and the cut preview of every clip), and
// one zoom step of the timeline panel (what one move of the zoom slider does: the ruler's new scale, every cell
// re-laid out, the needle and the content width; alone, and with the events it leaves, such as the repaint) over
// a project of the same clips, over one of 50, and over 500 clips in a row on one track, most of them beyond the
// screen; beside moving 500 plain widgets to new geometry in the same run. Prints wall and CPU milliseconds as
// median, minimum and maximum of the runs, and the ratios to the plain widgets. The
// zoom step's goal is one frame at 60 Hz (16 ms).
//
// Usage: bench_track_table [runs] (offscreen platform unless QT_QPA_PLATFORM says otherwise).

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "app/editor/timeline/QVEditTrackView.h"
#include "app/editor/timeline/QVTrackTableView.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackTableViewTrackCell.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"
#include "support/ChildProcessTiming.h"

namespace {

constexpr int kTracks = 10;
constexpr int kClipsPerTrack = 50;
constexpr double kWos = 20;

struct Owner : QVTrackTableViewDataSource, QVTrackTableViewDelegate {
    QList<std::shared_ptr<QVTrackItem>> tracks;
    qint64 numberOfSectionsInTableView(QVTrackTableView&) override { return 1; }
    qint64 numberOfTracksInSection(QVTrackTableView&, qint64) override { return tracks.size(); }
    qint64 numberOfSourcesInTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& p) override {
        return tracks[p.trackRow]->sources().size();
    }
    QVTrackTableViewTrackCell* cellForTrackAtIndexPath(QVTrackTableView& t, const QVTrackIndexPath& p) override {
        auto* c = t.dequeueReusableCellWithTrackItem(tracks[p.trackRow]);
        return c ? c : new QVTrackTableViewTrackCell(tracks[p.trackRow]);
    }
    QVTrackTableViewSourceCell* cellForSourceAtIndexPath(QVTrackTableView& t, const QVTrackIndexPath& p) override {
        const auto s = tracks[p.trackRow]->sources()[p.sourceRow];
        auto* c = t.dequeueReusableCellWithSource(s);
        return c ? c : QVTrackTableViewSourceCell::cellForSource(s, nullptr);
    }
    bool providesSourceCells() const override { return true; }
    double heightForTrackAtIndexPath(QVTrackTableView&, const QVTrackIndexPath&) override { return 76; }
    QRectF rectForSourceAtIndexPath(QVTrackTableView&, const QVTrackIndexPath& p) override {
        const auto s = tracks[p.trackRow]->sources()[p.sourceRow];
        return {s->startTime() * kWos - 5, 0, s->duration() * kWos + 10, 76};
    }
};

struct Stats {
    std::vector<double> wall, cpu;
    void print(const char* name, const Stats* base) const {
        auto med = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%-28s wall %8.3f ms (min %8.3f max %8.3f)  cpu %8.3f ms", name, med(wall),
                    *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
                    med(cpu));
        if (base) std::printf("  x%.1f of plain widgets", med(wall) / med(base->wall));
        std::printf("\n");
    }
};

template <class F> void measure(Stats& s, F&& f) {
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    f();
    s.wall.push_back(t.nsecsElapsed() / 1e6);
    s.cpu.push_back((bench::cpuSecondsOf(RUSAGE_SELF) - cpu0) * 1e3);
}

void mouse(QWidget& w, QEvent::Type type, QPointF local) {
    QMouseEvent e(type, local, w.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

struct PanelStats {
    Stats zoom, zoomEvents;
};

// The timeline panel over a project of `tracks` video tracks of `clipsPerTrack` clips, a clip of `duration`
// seconds every `spacing` seconds: zoom steps alone and with the events they leave, between two levels a slider
// move apart.
PanelStats measurePanel(QApplication& app, int tracks, int clipsPerTrack, int runs, double duration = 3.0,
                        double spacing = 4.0) {
    auto project = QVProject::create();
    project->setTracks({});
    for (int t = 0; t < tracks; ++t) project->addTrackWithType(1);
    for (int t = 0; t < tracks; ++t)
        for (int i = 0; i < clipsPerTrack; ++i) {
            auto s = QVSource::create<QVVideoSource>();
            s->setDuration(duration);
            project->addSource(s, i * spacing + (t % 2), t, SourceHandleTypeNone, {});
        }
    for (const auto& track : project->tracks()) track->resetSources();
    QVProjectManager::defaultManager()->setCurrentProject(project);
    PanelStats stats;
    {
        QVEditTrackView panel;
        panel.resize(1800, 900);
        panel.setProject(project);
        panel.updateTrackWithZoom(0.5, 3, false);
        panel.show();
        app.processEvents();
        double level = 0.5;
        auto nextLevel = [&] { return level = level == 0.5 ? 0.54 : 0.5; };
        for (int run = 0; run < runs; ++run) {
            measure(stats.zoom, [&] { panel.updateTrackWithZoom(nextLevel(), 2); });
            app.processEvents();
            measure(stats.zoomEvents, [&] {
                panel.updateTrackWithZoom(nextLevel(), 2);
                app.processEvents();
            });
        }
    }
    QVProjectManager::defaultManager()->setCurrentProject(nullptr);
    return stats;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;

    Owner owner;
    for (int t = 0; t < kTracks; ++t) {
        QVSourceList clips;
        for (int i = 0; i < kClipsPerTrack; ++i) {
            auto s = QVSource::create<QVVideoSource>();
            s->setStartTime(i * 4.0 + (t % 2));
            s->setDuration(3.0);
            clips.append(s);
        }
        auto track = QVTrackItem::create();
        track->setSources(clips);
        owner.tracks.append(track);
    }
    QVTrackTableView table;
    table.resize(1600, 800);
    table.setDataSource(&owner);
    table.setDelegate(&owner);
    table.reloadData();
    table.show();
    app.processEvents();

    QWidget plainParent;
    plainParent.resize(1600, 800);
    std::vector<QWidget*> plain;
    for (int i = 0; i < kTracks * kClipsPerTrack; ++i) plain.push_back(new QWidget(&plainParent));
    plainParent.show();
    app.processEvents();

    Stats layout, dragStep, widgets;
    auto* dragged = table.sourceCellAtIndexPath({0, 0, 3});
    const QPointF press(20, 38);
    mouse(*dragged, QEvent::MouseButtonPress, press);
    mouse(*dragged, QEvent::MouseMove, press + QPointF(6, 0));
    for (int run = 0; run < runs; ++run) {
        const int shift = run % 2 ? 3 : -3;
        measure(widgets, [&] {
            for (size_t i = 0; i < plain.size(); ++i)
                plain[i]->setGeometry(int(i % 50) * 30 + shift, int(i / 50) * 76, 60, 76);
        });
        measure(dragStep, [&] { mouse(*dragged, QEvent::MouseMove, press + QPointF(30 + 40 * (run % 2), 0)); });
    }
    mouse(*dragged, QEvent::MouseButtonRelease, press + QPointF(30, 0));
    table.reloadData();
    for (int run = 0; run < runs; ++run) measure(layout, [&] { table.updateAllSource(); });

    // The panel over a project of the same clips, all on screen at about 20 pt each (as the editor opens fitted to
    // them: every cell moves and paints), and over one of 50 clips (5 tracks of 10).
    registerBuiltInSourceClasses();
    const PanelStats small = measurePanel(app, 5, 10, runs);
    const PanelStats large = measurePanel(app, kTracks, kClipsPerTrack, runs);
    // 500 clips of 2 s back to back on one track, as opening the editor on 500 files places them: most lie
    // beyond the screen.
    const PanelStats row = measurePanel(app, 1, 500, runs, 2.0, 2.0);

    std::printf("track table, %d clip cells, %d runs\n", kTracks * kClipsPerTrack, runs);
    widgets.print("500 plain widgets moved", nullptr);
    layout.print("layout pass", &widgets);
    dragStep.print("drag step with cut preview", &widgets);
    small.zoom.print("zoom step, 50 clips", &widgets);
    small.zoomEvents.print("zoom + events, 50 clips", &widgets);
    large.zoom.print("zoom step, 500 (goal 16 ms)", &widgets);
    large.zoomEvents.print("zoom + events, 500 clips", &widgets);
    row.zoom.print("zoom step, 500 in a row", &widgets);
    row.zoomEvents.print("zoom + events, 500 in a row", &widgets);
    return 0;
}
