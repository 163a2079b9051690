/*
 * Passes the sticker kind to the shared clip cell.
 */
#include "app/editor/timeline/QVTrackStickerSourceCell.h"

QVTrackStickerSourceCell::QVTrackStickerSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Sticker, parent) {}
