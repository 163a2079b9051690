#pragma once

#include <QLoggingCategory>

// The project model's logging category ("quellix.model").
Q_DECLARE_LOGGING_CATEGORY(lcModel)
