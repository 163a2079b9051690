/*
 * Defines the logging category object that the header declares for its users.
 */
#include "model/detail/QVModelLog.h"

Q_LOGGING_CATEGORY(lcModel, "quellix.model")
