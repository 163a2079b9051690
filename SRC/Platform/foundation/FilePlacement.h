#pragma once

#include <functional>

#include <QString>

class QIODevice;

// "Write beside, move into place": a file is written under another name in its destination's folder and then
// moved to its name in one step, so that a reader sees the old file (or none) or the whole new one, never part
// of it. Whether an existing file at the destination is replaced is the caller's policy. Any thread.
namespace FilePlacement {

enum class Existing {
    Replace, // an existing file at the destination is replaced in the same step
    Keep,    // the move fails (EEXIST) when the destination exists: never over a file
};

// Moves `from` to `to` (one file system) in one step. On failure answers false with errno set; `from` stays.
// With Keep on a file system without the no-replace rename, a hard link and an unlink stand in (a taken name
// fails the same way).
bool moveIntoPlace(const QString& from, const QString& to, Existing existing);

// `path`, or "<base>-<n>.<ext>" with the first n whose name is free (no file, no link).
QString freeName(const QString& path);

// Moves `from` to `wanted`, or to the next free name beside it when a file is there or appears there meanwhile:
// never over a file. Answers where it went; empty (with `why`) when it could not be moved.
QString moveToFreeName(const QString& from, const QString& wanted, QString* why = nullptr);

// Writes `path` beside itself with `write` (given the open, unbuffered file; answers whether all was written) and
// moves it over the old file in one step (a new file takes the usual permissions, a replaced one keeps its own).
// Nothing is left beside on failure; `error` then says why.
bool writeBesideAndReplace(const QString& path, const std::function<bool(QIODevice& file)>& write,
                           QString* error = nullptr);

} // namespace FilePlacement
