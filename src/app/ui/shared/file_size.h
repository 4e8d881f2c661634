#pragma once

// The size texts every screen shows for a file.

#include <QString>

namespace corvane {

// A byte count as a short text: "512 B", "1.5 KB", "10 KB", "1.0 MB". One
// decimal below 10 of a unit, else a whole number; the decimal point is
// always ".".
QString formatFileSize(qint64 bytes);
// formatFileSize as a run of its own, for a label or row of its own: in a
// right-to-left interface it still reads "29 KB", unit after the number.
QString fileSizeRun(qint64 bytes);

} // namespace corvane
