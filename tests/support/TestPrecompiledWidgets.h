#pragma once

// The precompiled header of the widget test executables: the shared test set and the Qt Widgets headers that
// most widget tests use. Only headers from outside the project.
#include "TestPrecompiled.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
