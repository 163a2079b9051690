#pragma once

#include <QList>
#include <QRectF>
#include <optional>

#include "model/QVTrackTransition.h"

// Where a track shows transition buttons and how big they are: a start button on every clip, an end button on
// every clip, and one shared button over the joint of two touching clips that can both take a transition and
// whose halves agree. Deriving the buttons also clears a clip's half of a shared transition once it no longer
// touches its partner (a change of the clip in the project, which the caller must publish). Plain functions;
// main thread.
namespace QVTrackTransitionRules {

constexpr double kEmptyEndDuration = 1.0;   // seconds shown for an end without a transition
constexpr double kJoinGap = 0.5;            // seconds: clips closer than this touch
constexpr double kSharedEmptyDuration = 2.0; // seconds, centred on the joint
constexpr double kButtonHeight = 24;
constexpr double kButtonInset = 2;          // points from the clip's edge

// A video clip, or a picture clip of sub-type 1.
bool isCanAddTransitionWithSource(const QVSource& source);

// The records of one track's clips, in start-time order. `changed` becomes YES when a stale shared half was
// cleared.
QList<QVTrackTransition> fetchTransitionItems(const QVSourceList& sources, bool* changed = nullptr);

struct ButtonFrame {
    QRectF frame;                   // in the track row's coordinates of the document (y-up)
    std::optional<qint64> showType; // none keeps the button's look
};
// The button of a record over a track row of frame `trackFrame`, at `widthOfSeconds` points per second.
ButtonFrame transitionFrame(const QVTrackTransition& record, const QRectF& trackFrame, double widthOfSeconds);

} // namespace QVTrackTransitionRules
