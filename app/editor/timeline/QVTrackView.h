#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>

#include "editor/timeline/QVTrackViewRules.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

class QMouseEvent;
class QVProject;
class QVTrackTableView;
class QVTrackView;

// What the track view reports to its owner (the timeline panel); every operation is optional.
class QVTrackViewDelegate {
public:
    virtual ~QVTrackViewDelegate() = default;
    virtual void trackViewDidScroll(QVTrackView*, QWidget* /*scrollView*/, const QPointF& /*contentOffset*/) {}
    virtual void trackViewDidSelectSources(QVTrackView*, const QVSourceList&) {}
    virtual void trackViewDidSelectTracks(QVTrackView*, const QVTrackList&) {}
    virtual void trackViewSourceMove(QVTrackView*, const std::shared_ptr<QVSource>&, const QVSourceList&,
                                     double /*startTime*/, qint64 /*trackIndex*/, qint64 /*toTrackIndex*/,
                                     qint64 /*state*/)
    {
    }
    virtual void trackViewSourceTrim(QVTrackView*, const std::shared_ptr<QVSource>&, double /*startTime*/,
                                     double /*trimTime*/, double /*duration*/, qint64 /*state*/)
    {
    }
    virtual void trackViewRightMouseDownWithTrackItem(QVTrackView*, const std::shared_ptr<QVTrackItem>&,
                                                      const QMouseEvent&)
    {
    }
    virtual void trackViewRightMouseDownWithSource(QVTrackView*, const std::shared_ptr<QVSource>&, const QMouseEvent&) {}
};
