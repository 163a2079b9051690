/*
 * Only picks the image kind; the base cell does the rest.
 */
#include "app/editor/timeline/QVTrackImageSourceCell.h"

QVTrackImageSourceCell::QVTrackImageSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Image, parent) {}
