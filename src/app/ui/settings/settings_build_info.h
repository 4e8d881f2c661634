#pragma once

#include <QString>

namespace corvane {

// What the About rows say of the running build and where their links lead,
// fixed when the program was configured.
struct SettingsBuildInfo {
    // The package's build number ("53" in a build that sets none).
    static QString buildNumber();
    // When the build was configured, "yyyy-MM-dd HH:mm UTC".
    static QString buildDate();
    // The maker's site, https and without a path; `path` ("/privacy") is
    // put after it.
    static QString webPage(const QString &path);
};

} // namespace corvane
