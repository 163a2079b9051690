#pragma once

#include <QString>

// Points HOME and every XDG folder at a fresh private folder before Qt starts, so tests never touch the
// user's files. Returns the folder; removeTestRoot deletes it at exit.
QString setUpTestRoot();
void removeTestRoot(const QString& root);
