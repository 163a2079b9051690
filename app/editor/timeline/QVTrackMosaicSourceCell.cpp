/*
 * Passes the mosaic kind to the shared clip cell.
 */
#include "app/editor/timeline/QVTrackMosaicSourceCell.h"

QVTrackMosaicSourceCell::QVTrackMosaicSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Mosaic, parent) {}
