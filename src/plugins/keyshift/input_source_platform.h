#pragma once

#include <QList>
#include <QStringList>

#include <optional>

namespace keyshift {

// The three things the plug-in asks of the system about keyboard input
// sources. A source is an opaque number, valid for the one platform object
// that listed it; the plug-in makes a fresh object for every call.
class InputSourcePlatform {
public:
    using Source = int;

    virtual ~InputSourcePlatform() = default;

    // The enabled, selectable keyboard sources in the system's order, or
    // nothing when the system cannot list them.
    virtual std::optional<QList<Source>> inputSources() = 0;
    // Language codes of the source, its primary language first; empty when
    // the system knows none.
    virtual QStringList languages(Source source) = 0;
    // Makes the source the current one; 0 on success, else the system's
    // error status.
    virtual int select(Source source) = 0;
};

} // namespace keyshift
