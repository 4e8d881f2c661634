#pragma once

#include <QString>

class QWidget;

namespace corvane {

// The names of the two security settings' values, shared by the onboarding
// and the security settings so both always say the same.

// The relock delay: below 0 never, 0 always, 30 s, 5 min, 10 min, and every
// other value (60 among them) after a minute.
QString relockLabel(const QWidget *context, qint64 seconds);

// The wipe threshold: a number of attempts, or off for 0 and below.
QString pinWipeLabel(const QWidget *context, qint64 threshold);

} // namespace corvane
