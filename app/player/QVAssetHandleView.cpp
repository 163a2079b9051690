/*
 * Sets up the clip handle with a translucent background; QVSourceView does the rest.
 */
#include "app/player/QVAssetHandleView.h"

QVAssetHandleView::QVAssetHandleView(QWidget* parent) : QVSourceView(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}
