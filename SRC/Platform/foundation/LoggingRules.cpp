/*
 * Hands Qt a rule text that silences debug and info lines of the "quellix." categories.
 */
#include "foundation/LoggingRules.h"

#include <QLoggingCategory>
#include <QString>

const char* LoggingRules::defaultRules()
{
    return "quellix.*.debug=false\n"
           "quellix.*.info=false\n";
}

void LoggingRules::install()
{
    QLoggingCategory::setFilterRules(QString::fromLatin1(defaultRules()));
}
