/*
 * A widget that receives mouse moves without a pressed button, and hover events.
 */
#include "controls/QXTrackingAreaView.h"

QXTrackingAreaView::QXTrackingAreaView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}
