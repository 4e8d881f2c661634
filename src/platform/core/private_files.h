#pragma once

#include <QString>

namespace platform {

// The one per-user folder for every temporary file of the program: created
// 0700 below the system's temporary folder, and refused (FileSystemException)
// when something else is in its place — a link, a foreign owner. Looser
// permissions left by an earlier run are tightened.
QString privateTempRoot();

// The folder's name is "<prefix>-<uid>"; the application sets the prefix once
// at start (until then the application's name in lower case).
void setPrivateTempPrefix(const QString &prefix);
// Where the folder is made: the system's temporary folder, or (tests) another
// one; an empty path restores the system's.
void setTemporaryBase(const QString &path);

// Creates a new empty file 0600 below privateTempRoot() (in `subfolder`, also
// private, when given) whose name ends with `name` made safe, and returns its
// path. Never overwrites: a taken name gets a numbered variant.
QString createPrivateTempFile(const QString &name, const QString &subfolder = {});

// Opens a new file at `path` for writing, 0600, never through a link and
// never over anything already there (O_CREAT | O_EXCL | O_NOFOLLOW).
// Returns the descriptor, or -1 with errno set.
int createExclusiveFile(const QString &path);

// Makes one safe path segment of a name from outside: no separators, no NUL
// or control characters, never "", "." or "..", at most 255 UTF-8 bytes.
// A name with nothing left becomes `fallback`.
QString sanitizeFileName(const QString &name, const QString &fallback = QStringLiteral("file"));

// Whether `path` names a regular file once its links are resolved. Only
// such a file is read: a pipe or a device can block whoever reads it.
bool isRegularFileAt(const QString &path);

// Creates `path` (and missing parents) with mode 0700 on the last folder.
void ensurePrivateDir(const QString &path);

} // namespace platform
