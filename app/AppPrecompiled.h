#pragma once

// Precompiled once for quellix_app and included first in each of its files: the engine's set and the Qt Gui
// and Widgets headers that most windows and controls use. Only headers from outside the project, so an edit
// to our own headers does not rebuild it.
#include "CorePrecompiled.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>
