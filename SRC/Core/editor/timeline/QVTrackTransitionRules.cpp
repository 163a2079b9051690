/*
 * Walks a track's clips in order and makes a start record for the first, an end record for the
 * last, and between neighbours either one shared record or an end and a start record. Only the
 * unshared ends pass through clearHalf, which writes to the clips' transitions; a joined pair is
 * just read. transitionFrame then turns a record into a button rectangle by scaling its times to
 * points. Only adjacent entries are compared, so the list must be in start order.
 */
#include "Core/editor/timeline/QVTrackTransitionRules.h"

#include <algorithm>
#include <cmath>

#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

namespace QVTrackTransitionRules {

namespace {

// Type 0 means no transition, and a missing transition object reads the same way.
struct Half {
    qint32 type = 0;
    double duration = 0;
};

std::shared_ptr<QVTransition> headOf(const QVSource& s) {
    auto p = s.transitionParameter();
    return p ? p->headTransition() : nullptr;
}

std::shared_ptr<QVTransition> tailOf(const QVSource& s) {
    auto p = s.transitionParameter();
    return p ? p->tailTransition() : nullptr;
}

Half read(const std::shared_ptr<QVTransition>& t) {
    return t ? Half{t->transitionType(), t->duration()} : Half{};
}

// A half of a shared transition whose partner is gone becomes no transition.
Half clearHalf(const std::shared_ptr<QVTransition>& t, bool* changed) {
    if (t && (t->sourceLocationType() == 1 || t->sourceLocationType() == 2)) {
        // Reports a change only if there was something to clear, so a second pass over the same
        // clips leaves the flag alone.
        if (t->transitionType() != 0 || t->duration() != 0) {
            if (changed) *changed = true;
        }
        t->setTransitionType(0);
        t->setDuration(0);
    }
    return read(t);
}

QVTrackTransition startRecord(const std::shared_ptr<QVSource>& c, qint64 index, bool* changed) {
    // Clearing comes before the record is filled, so a stale half already shows as an empty end.
    const Half head = clearHalf(headOf(*c), changed);
    QVTrackTransition r;
    r.startTime = c->startTime();
    r.duration = head.type != 0 ? head.duration : kEmptyEndDuration;
    r.transitionType = head.type;
    r.transitionLocationType = 0;
    r.transitionSources = {c};
    r.index = index;
    return r;
}

QVTrackTransition endRecord(const std::shared_ptr<QVSource>& c, qint64 index, bool* changed) {
    const Half tail = clearHalf(tailOf(*c), changed);
    QVTrackTransition r;
    r.duration = tail.type != 0 ? tail.duration : kEmptyEndDuration;
    // Needs the duration set above: a clip ending at 10 s without a tail transition gets a record
    // from 9 s to 10 s.
    r.startTime = c->endTime() - r.duration;
    r.transitionType = tail.type;
    r.transitionLocationType = 1;
    r.transitionSources = {c};
    r.index = index;
    return r;
}

} // namespace

bool isCanAddTransitionWithSource(const QVSource& s) {
    return s.sourceType() == QVSource::kSourceTypeVideo ||
           (s.sourceType() == QVSource::kSourceTypeImage && s.subType() == 1);
}

QList<QVTrackTransition> fetchTransitionItems(const QVSourceList& sources, bool* changed) {
    QList<QVTrackTransition> out;
    // Reset once here, because the helpers only ever raise the flag.
    if (changed) *changed = false;
    const qint64 n = sources.size();
    if (n == 0) return out;
    out.append(startRecord(sources[0], 0, changed));
    for (qint64 i = 1; i < n; ++i) {
        const auto& p = sources[i - 1];
        const auto& c = sources[i];
        // Both halves are read without clearing, since a pair that still touches must keep its
        // shared transition.
        const Half pTail = read(tailOf(*p));
        const Half cHead = read(headOf(*c));
        // The gap is taken as an absolute value, so an overlap under 0.5 s joins too. Two empty
        // halves also agree and give a shared empty record.
        const bool joined = cHead.type == pTail.type && std::abs(p->endTime() - c->startTime()) < kJoinGap &&
                            isCanAddTransitionWithSource(*p) && isCanAddTransitionWithSource(*c);
        if (joined) {
            QVTrackTransition r;
            if (pTail.type != 0) {
                // For a joint at 10 s, halves of 0.5 s each give a record from 9.5 s lasting 1 s;
                // without a transition it runs from 9 s to 11 s.
                r.duration = pTail.duration + cHead.duration;
                r.startTime = p->endTime() - pTail.duration;
            } else {
                r.duration = kSharedEmptyDuration;
                r.startTime = p->endTime() - kSharedEmptyDuration / 2;
            }
            r.transitionType = pTail.type;
            r.transitionLocationType = 2;
            r.transitionSources = {p, c};
            r.index = i;
            out.append(r);
        } else {
            // The earlier clip's end takes the later clip's index: three separate clips give 0, 1,
            // 1, 2, 2, 2.
            out.append(endRecord(p, i, changed));
            out.append(startRecord(c, i, changed));
        }
    }
    out.append(endRecord(sources[n - 1], n - 1, changed));
    return out;
}

ButtonFrame transitionFrame(const QVTrackTransition& r, const QRectF& tf, double w) {
    ButtonFrame out;
    if (r.transitionSources.isEmpty()) return out;
    double d = r.transitionSources.first()->duration();
    // The shorter clip of a pair sets the button size: clips of 3 s and 8 s at 10 points per
    // second give 30 points, hence width 10 and look 1.
    if (r.transitionSources.size() > 1) d = std::min(d, r.transitionSources.last()->duration());
    const double length = w * d;
    double width = 24;
    if (length <= 20) {
        width = 4;
        out.showType = 2;
    } else if (length <= 40) {
        width = 10;
        out.showType = 1;
    }
    const double y = tf.y() + (tf.height() - kButtonHeight) / 2;
    double x = 0;
    // At 20 points per second, an end record from 9 s to 10 s with a 24-point button starts at 200
    // - 24 - 2 = 174; a shared one from 9 s to 11 s starts at 200 - 12 = 188.
    switch (r.transitionLocationType) {
    case 0: x = w * r.startTime + kButtonInset; break;
    case 1: x = w * (r.startTime + r.duration) - width - kButtonInset; break;
    case 2: x = w * (r.startTime + r.duration / 2) - width / 2; break;
    default: break;
    }
    out.frame = QRectF(x, y, width, kButtonHeight);
    return out;
}

} // namespace QVTrackTransitionRules
