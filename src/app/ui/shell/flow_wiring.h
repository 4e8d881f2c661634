#pragma once

namespace corvane {

// Hands the features the flows of the others they start but must not reach
// by name (the tables of their *_calls): adding contacts gets the scanner,
// the companion login, the backup transfer and the envelope intake. Called
// once at start, before any screen shows.
void installFeatureFlows();

} // namespace corvane
