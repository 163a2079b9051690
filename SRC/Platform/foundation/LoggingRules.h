#pragma once

// The default filter of our logging categories ("quellix.*"): warnings and above only. A run that wants the
// debug or info lines of a category asks through QT_LOGGING_RULES (for example
// QT_LOGGING_RULES="quellix.tasks.*.debug=true"), which Qt applies over these rules. Stateless; install() runs
// on the main thread before the application's work starts.
class LoggingRules {
public:
    // The rules, one a line, in Qt's filter-rule form.
    static const char* defaultRules();
    // Puts them in place (QLoggingCategory::setFilterRules).
    static void install();
};
