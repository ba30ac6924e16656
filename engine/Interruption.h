// SIGINT, SIGTERM and SIGHUP while a conversion runs: the run in hand is ended and its private
// folder removed before the process ends with the signal. Outside a run the signals act as usual.
#pragma once

namespace interruption {

// Installs the handlers once for the process.
void Install();

// Marks the time a run needs to clean up before the process may end.
void BeginRun();
// Ends that time; when a signal came meanwhile and no other run is left, the process ends with it.
void EndRun();

// The signal that came during a run, or 0.
int Pending();
// A descriptor that becomes readable when a signal came during a run (for poll).
int WakeFd();

} // namespace interruption
