/*
 * Only picks the audio kind; the base cell does the rest.
 */
#include "app/editor/timeline/QVTrackAudioSourceCell.h"

QVTrackAudioSourceCell::QVTrackAudioSourceCell(QWidget* parent) : QVTrackTableViewSourceCell(QVClipCellKind::Audio, parent) {}
