#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include "Core/editor/QVProjectEditManager.h"
#include "app/editor/timeline/QVSourceCellBottomView.h"
#include "app/editor/timeline/QVSourceCellEffectButtonView.h"
#include "app/editor/timeline/QVTrackAudioSourceCell.h"
#include "app/editor/timeline/QVTrackFilterSourceCell.h"
#include "app/editor/timeline/QVTrackImageSourceCell.h"
#include "app/editor/timeline/QVTrackMosaicSourceCell.h"
#include "app/editor/timeline/QVTrackStickerSourceCell.h"
#include "app/editor/timeline/QVTrackTextSourceCell.h"
#include "app/editor/timeline/QVTrackVideoSourceCell.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"

QVTrackTableViewSourceCell::QVTrackTableViewSourceCell(QVClipCellKind kind, QWidget* parent)
    : QVTrackTableViewCell(parent), kind_(kind) {
    setObjectName(QString::fromLatin1(QVClipCellLook::className(kind)));
    bottomView_ = new QVSourceCellBottomView(contentView());
    effectButtonView_ = new QVSourceCellEffectButtonView(contentView());
    setOptions(QVDragOptionMove | QVDragOptionRightTrim | QVDragOptionLeftTrim | QVDragOptionPressed);
    setContentViewInset(QMarginsF(kContentInset, 0, kContentInset, 0));
    colors_ = {QColor(0x40, 0x40, 0x40), QColor(0x66, 0x66, 0x66)};
}

QVTrackTableViewSourceCell* QVTrackTableViewSourceCell::cellForSource(const std::shared_ptr<QVSource>& source,
                                                                      QWidget* parent) {
    if (!source) return nullptr;
    const auto kind = QVClipCellLook::kindForSource(*source);
    if (!kind) return nullptr;
    QVTrackTableViewSourceCell* cell = nullptr;
    switch (*kind) {
    case QVClipCellKind::Video: cell = new QVTrackVideoSourceCell(parent); break;
    case QVClipCellKind::Image: cell = new QVTrackImageSourceCell(parent); break;
    case QVClipCellKind::Sticker: cell = new QVTrackStickerSourceCell(parent); break;
    case QVClipCellKind::Text: cell = new QVTrackTextSourceCell(parent); break;
    case QVClipCellKind::Audio: cell = new QVTrackAudioSourceCell(parent); break;
    case QVClipCellKind::Filter: cell = new QVTrackFilterSourceCell(parent); break;
    case QVClipCellKind::Mosaic: cell = new QVTrackMosaicSourceCell(parent); break;
    }
    cell->setSource(source);
    return cell;
}

void QVTrackTableViewSourceCell::setSource(std::shared_ptr<QVSource> source) {
    source_ = std::move(source);
    // Named for assistive tools by the clip's name, else its file's.
    const auto info = source_ ? source_->info() : nullptr;
    QString name = info ? info->assetName() : QString();
    if (name.isEmpty() && source_) name = QFileInfo(source_->filePath()).fileName();
    setAccessibleName(name);
    bottomView_->setSource(source_);
    effectButtonView_->setSource(source_);
    reloadData();
}

void QVTrackTableViewSourceCell::setSelected(bool v) {
    QVTrackTableViewCell::setSelected(v);
    update();
}

void QVTrackTableViewSourceCell::setCellVisible(bool v) {
    QVTrackTableViewCell::setCellVisible(v);
    updateBackgroundColor();
}

void QVTrackTableViewSourceCell::setLock(bool v) {
    QVTrackTableViewCell::setLock(v);
    updateBackgroundColor();
}

void QVTrackTableViewSourceCell::reloadData() {
    mediaMissing_ = source_ && QVProjectEditManager::isMediaMissing(*source_);
    setAccessibleDescription(mediaMissing_ ? QStringLiteral("clip; media missing: %1").arg(source_->filePath())
                                           : QStringLiteral("clip"));
    updateBackgroundColor();
    bottomView_->reloadData();
    update();
}

void QVTrackTableViewSourceCell::updateBackgroundColor() {
    if (source_) colors_ = QVClipCellLook::colorsForSource(kind_, *source_);
    // Children paint with the cell's alpha too.
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void QVTrackTableViewSourceCell::updateContentViewFrame() {
    QVTrackTableViewCell::updateContentViewFrame();
    const QSizeF content = contentViewFrame().size();
    const bool compact = content.width() < kCompactWidth;
    // A compact cell's hidden decorations keep their old places until it widens again.
    if (!compact) layoutContent(content);
    if (compact == compact_) return;
    compact_ = compact;
    // The content view holds every decoration: hidden, none of them is laid out or painted, and presses go
    // straight to the cell. Shown again, a video cell's strip refreshes on its show event.
    contentView()->setVisible(!compact);
}

void QVTrackTableViewSourceCell::layoutContent(const QSizeF& content) {
    // Inside the 76 pt row: the effect buttons 4 pt below the top, the bottom bar along the lower edge.
    const double w = std::max(0.0, content.width());
    const double h = content.height();
    YUpGeometry::setFrame(*bottomView_, QRectF(0, 0, w, QVSourceCellBottomView::kHeight));
    YUpGeometry::setFrame(*effectButtonView_,
                          QRectF(0, h - 4 - QVSourceCellEffectButtonView::kHeight, w, QVSourceCellEffectButtonView::kHeight));
    // Hidden widgets get their resize events only when shown: place the buttons now.
    effectButtonView_->updateButtonViewFrame();
    // Restacking walks the siblings: only when the buttons and the bar are not the top two already.
    const QObjectList& kids = contentView()->children();
    if (kids.size() < 2 || kids.last() != bottomView_ || kids.at(kids.size() - 2) != effectButtonView_) {
        effectButtonView_->raise();
        bottomView_->raise();
    }
}

void QVTrackTableViewSourceCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(alpha());
    const QRectF body = YUpGeometry::flipRect(contentViewFrame(), frame().height());
    if (body.width() <= 0 || body.height() <= 0) return;
    const double bw = borderWidth();
    if (compact_) {
        // A plain block, square and without antialiasing: hundreds of these paint on every zoom step.
        p.fillRect(body, colors_.border);
        p.fillRect(body.adjusted(bw, bw, -bw, -bw), colors_.background);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = QVClipCellLook::kCornerRadius;
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    p.fillPath(path, colors_.background);
    const QRectF edge = body.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(colors_.border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(edge, std::max(0.0, radius - bw / 2), std::max(0.0, radius - bw / 2));
    // Above the bottom bar, where the pictures would be; a cell too narrow for a letter shows only its colours.
    const QRectF text = body.adjusted(8, 4, -8, -(QVSourceCellBottomView::kHeight + 2));
    if (mediaMissing_ && text.width() >= 8 && text.height() > 0) {
        QFont font = p.font();
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(QColor(255, 214, 102));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QStringLiteral("Media missing"));
    }
}
