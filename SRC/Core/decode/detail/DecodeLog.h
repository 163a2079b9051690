#pragma once

#include <QLoggingCategory>

// The logging category of the decoding subsystem ("quellix.decode").
Q_DECLARE_LOGGING_CATEGORY(lcDecode)
