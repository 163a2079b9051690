/*
 * Turns on hover events, and mouse moves without a pressed button.
 */
#include "controls/widgets/QXTrackingAreaView.h"

QXTrackingAreaView::QXTrackingAreaView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}
