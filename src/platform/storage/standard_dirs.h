#pragma once

#include <QString>

namespace platform {

// The standard folders the program writes to. Tests redirect them to
// temporary folders of their own.
class StandardDirs {
public:
    // The per-user folder for the program's own data (created on demand).
    static QString applicationSupport();
    // The per-user generic data folder (~/.local/share), where folders shared
    // with companion applications live.
    static QString genericData();

    // An empty path restores the standard location.
    static void setApplicationSupport(const QString &path);
    static void setGenericData(const QString &path);
};

} // namespace platform
