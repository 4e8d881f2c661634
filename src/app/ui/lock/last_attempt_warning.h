#pragma once

namespace corvane {

// Fills the PIN guard's last-attempt warning with the information sheet
// (the warning text, a red warning triangle and one Close button) over the
// screen the wrong PIN was typed on. The application root calls it once at
// start.
void installLastAttemptWarning();

} // namespace corvane
