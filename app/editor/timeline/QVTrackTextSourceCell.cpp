/*
 * Fixes the clip kind to Text; all behaviour comes from the base clip cell.
 */
#include "app/editor/timeline/QVTrackTextSourceCell.h"

QVTrackTextSourceCell::QVTrackTextSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Text, parent) {}
