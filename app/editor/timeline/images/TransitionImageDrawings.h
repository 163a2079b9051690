#pragma once

#include <QImage>
#include <QString>

// Draws one of the transition buttons' pictures (TransitionImageNames.h) at a scale (1 or 2), as the controls'
// images are drawn. A null image for an unknown name. Any thread (plain painting, no text).
QImage drawTransitionImage(const QString& name, int scale);
