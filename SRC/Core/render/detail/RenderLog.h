#pragma once

#include <QLoggingCategory>

// The logging category of the render pipeline ("quellix.render").
Q_DECLARE_LOGGING_CATEGORY(lcRender)
