/*
 * Paints a clip's decorations: speed badge, link mark, icon and title. reloadData asks the
 * decoration rules about the source and keeps the answers in members, and paintEvent draws from
 * those members without touching the source. A change made to the source therefore shows only
 * after reloadData runs again.
 */
#include "app/editor/timeline/QVSourceCellBottomView.h"

#include <QPainter>
#include <QPainterPath>

#include "Core/editor/QVColorConfig.h"
#include "Core/editor/QVFontConfig.h"
#include "app/editor/timeline/QVTrackTableViewCell.h"
#include "controls/theme/ControlImages.h"
#include "model/QVSource.h"
#include "model/QVTimedSoundSource.h"

QVSourceCellBottomView::QVSourceCellBottomView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QVSourceCellBottomView::setSource(std::shared_ptr<QVSource> source) {
    source_ = std::move(source);
    reloadData();
}

void QVSourceCellBottomView::reloadData() {
    if (source_) {
        // An empty title leaves the one shown before.
        const QString title = QVSourceCellDecorationRules::title(*source_);
        if (!title.isEmpty()) title_ = title;
        iconName_ = QVSourceCellDecorationRules::iconName(*source_);
        speedShown_ = QVSourceCellDecorationRules::speedBadgeShown(*source_);
        // The cast is unchecked: it relies on speedBadgeShown being true only for a
        // QVTimedSoundSource.
        if (speedShown_)
            speedText_ = QVSourceCellDecorationRules::speedText(
                static_cast<const QVTimedSoundSource&>(*source_).speed());
        offsets_ = QVSourceCellDecorationRules::offsets(*source_);
        linkShown_ = source_->isLink();
    }
    update();
}

void QVSourceCellBottomView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(QVTrackTableViewCell::paintAlpha(this));
    const QVColorConfig& theme = QVColorConfig::config();
    const double h = height();
    if (speedShown_) {
        const QRectF badge(8, (h - 14) / 2, kSpeedBadgeWidth, 14);
        QPainterPath path;
        path.addRoundedRect(badge, 3, 3);
        p.fillPath(path, theme.trackSpeedBG());
        p.setFont(QVFontConfig::config().title6());
        p.setPen(theme.trackSpeedTitle());
        p.drawText(badge, Qt::AlignCenter, speedText_);
    }
    if (linkShown_) {
        // The link mark: two interlocking rings.
        p.setPen(QPen(theme.trackTitle(), 1.3));
        p.setBrush(Qt::NoBrush);
        const double x = offsets_.link;
        // The rings span x + 1 to x + 9 and x + 6 to x + 14, so they overlap by 3 pt.
        p.drawEllipse(QRectF(x + 1, h / 2 - 3, 8, 6));
        p.drawEllipse(QRectF(x + 6, h / 2 - 3, 8, 6));
    }
    if (!iconName_.isEmpty() && ControlImages::exists(iconName_)) {
        // The pixmap is fetched for the painter's pixel ratio, so its whole pixel rectangle is
        // mapped onto a 14 pt square.
        const QPixmap icon = ControlImages::pixmap(iconName_, ControlImages::paintDevicePixelRatio(p));
        p.drawPixmap(QRectF(offsets_.icon, (h - 14) / 2, 14, 14), icon, QRectF(icon.rect()));
    }
    if (!title_.isEmpty()) {
        const QFont font = QVFontConfig::config().title6();
        p.setFont(font);
        p.setPen(theme.trackTitle());
        // Leaves 4 pt free on the right. In a 50 pt wide view with the title at 60 the width would
        // be -14, so it is held at 0.
        const QRectF area(offsets_.title, 0, std::max(0.0, width() - offsets_.title - 4), h);
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(title_, Qt::ElideRight, area.width()));
    }
}
