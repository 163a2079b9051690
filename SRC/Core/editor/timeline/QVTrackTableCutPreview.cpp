/*
 * Computes how covered clips shrink and split while other clips are dragged over them. begin()
 * freezes the candidates' geometry, each change() cuts them anew from that state, and end() drops
 * marks and pieces but leaves the candidates with their last frames. Pieces are keyed by the
 * moving clip, so one moving clip has at most one piece at a time.
 */
#include "Core/editor/timeline/QVTrackTableCutPreview.h"

#include <algorithm>

using QVTrackTableDragRules::contentRect;
using QVTrackTableDragRules::meets;

// generation_ is not reset here, so a piece made in a later drag never repeats the number of an
// earlier one.
void QVTrackTableCutPreview::begin(QList<QVTrackTableCellRecord> candidates) {
    for (auto& c : candidates) c.startRect = c.frame;
    candidates_ = std::move(candidates);
    dragCut_.clear();
    pieces_.clear();
}

// The pointer leads into pieces_, so don't hold it across begin(), change() or end().
const QVTrackTableCutPreview::Piece* QVTrackTableCutPreview::piece(quintptr moving) const {
    auto it = pieces_.find(moving);
    return it == pieces_.end() ? nullptr : &*it;
}

void QVTrackTableCutPreview::change(const QList<QVTrackTableCellRecord>& moving) {
    for (auto& k : candidates_) {
        // Cutting starts from the start rectangle, not the last frame; otherwise the cuts of
        // successive calls would add up.
        const QRectF r = contentRect(k.startRect, k.inset);
        QRectF n = r;
        QList<const QVTrackTableCellRecord*> hits;
        for (const auto& h : moving)
            if (h.indexPath.section == k.indexPath.section && meets(contentRect(h.frame, h.inset), r))
                hits.append(&h);
        std::stable_sort(hits.begin(), hits.end(),
                         [](auto* a, auto* b) { return float(a->startRect.x()) < float(b->startRect.x()); });
        if (hits.isEmpty()) {
            for (auto it = pieces_.begin(); it != pieces_.end();)
                it = it->origin == k.id ? pieces_.erase(it) : std::next(it);
        }
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const auto& h = *hits[i];
            const QRectF hc = contentRect(h.frame, h.inset);
            const QRectF x = hc.intersected(r);
            // The mark stays until end() or begin(), even if the moving clip leaves this candidate
            // again.
            dragCut_.insert(k.id);
            auto it = pieces_.find(h.id);
            // A piece is made once the moving clip lies within the candidate, with one point of
            // tolerance. Inserting under the same key replaces a piece of another origin, and the
            // new generation tells the caller to copy again.
            if ((it == pieces_.end() || it->origin != k.id) && x.width() >= hc.width() - 1) {
                it = pieces_.insert(h.id, Piece{k.id, k.frame, ++generation_});
            }
            if (it != pieces_.end() && it->origin == k.id) {
                const double hcRight = hc.x() + hc.width();
                // Content from 0 to 100 with a moving clip from 30 to 50 leaves 100 - 30 - 20 = 50
                // after it. If the next moving clip starts at 70, the gap limits this to 20.
                double content = r.width() - std::max(hc.x() - r.x(), 0.0) - hc.width();
                if (hc.x() > n.x()) {
                    if (i + 1 < hits.size() && hits[i + 1]->startRect.y() == h.startRect.y()) {
                        const QRectF next = contentRect(hits[i + 1]->frame, hits[i + 1]->inset);
                        content = std::min(content, std::max(next.x() - hcRight, 0.0));
                    }
                } else {
                    // The moving clip covers the candidate's left edge, so the candidate's own
                    // frame shows the rest and the piece has no content.
                    content = 0;
                }
                QRectF& f = it->frame;
                f = QRectF(hcRight - k.inset.left(), f.y(), std::max(content, 0.0) + k.inset.left() + k.inset.right(),
                           f.height());
            }
            if (i == 0) {
                if (hc.x() > n.x()) {
                    n.setWidth(hc.x() - r.x());
                } else {
                    // Content from 0 to 100 under a moving clip from -10 to 20 now starts at 20
                    // and is 100 - 30 + 10 = 80 wide.
                    n.moveLeft(hc.x() + hc.width());
                    n.setWidth(r.width() - hc.width() - (hc.x() - r.x()));
                }
            }
            if (i == hits.size() - 1) {
                if (hc.x() > n.x())
                    n.setWidth(std::min(n.width(), hc.x() - r.x()));
                else
                    n.setWidth(r.width() - hc.width() - (hc.x() - r.x()));
            }
        }
        // A clip covered whole keeps no content rather than a negative width.
        const double width = std::max(n.width(), 0.0);
        k.frame = QRectF(n.x() - k.inset.left(), r.y(), width + k.inset.left() + k.inset.right(), r.height());
    }
}

void QVTrackTableCutPreview::end() {
    dragCut_.clear();
    pieces_.clear();
}
