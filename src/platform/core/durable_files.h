#pragma once

// File writes that are on disk when they return, for stores whose files must
// survive a crash or a power cut: data synced before it counts as written,
// and every new name synced into its folder. Blocking: call from a worker.
// Failures throw FileSystemException.

#include <QByteArrayView>
#include <QString>

namespace platform {

// Creates the folder and any missing parents (0700), syncing the parent of
// each folder it creates. Answers whether the folder was created.
bool makeFolderDurably(const QString &path);

// Appends `lines` (text ending in a line feed) to the file in one write and
// syncs it; a missing file is created 0600 and its folder synced. When the
// file's last byte is not a line feed (a line torn by a crash), one goes in
// first, so the new lines never continue the torn one. Answers whether the
// file was created.
bool appendLinesDurably(const QString &path, QByteArrayView lines);

// Replaces the file's content: a synced sibling file renamed over it, then
// the folder synced. Readers see the old content or the new, never a mix.
void replaceFileDurably(const QString &path, QByteArrayView bytes);

// Copies a file: written to a sibling file, synced, renamed to `to` (over
// any file there) and the folder synced. A failure or a crash leaves no
// file under `to` that was not there before.
void copyFileDurably(const QString &from, const QString &to);

// Deletes a file when it exists and syncs its folder. Answers whether it
// existed.
bool removeFileDurably(const QString &path);

// Makes a file's content durable (a file written by other code, such as a
// library that writes by name).
void syncFile(const QString &path);

// Makes the folder's entries (names created, renamed or deleted) durable.
void syncFolder(const QString &path);

} // namespace platform
