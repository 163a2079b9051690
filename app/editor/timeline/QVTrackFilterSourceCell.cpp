/*
 * Only picks the filter kind; the base cell does the rest.
 */
#include "app/editor/timeline/QVTrackFilterSourceCell.h"

QVTrackFilterSourceCell::QVTrackFilterSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Filter, parent) {}
