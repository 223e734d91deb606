#pragma once
// A request from outside to end the program (SIGTERM when the session ends or
// the system shuts down, SIGINT from a terminal, SIGHUP when the terminal goes)
// ends it the way its own quit does, without asking: the handler only notes
// the signal, and the event loop calls `quit` between events. So a file being
// written is finished, never cut short, and what the program does after its
// event loop (settings writes still waiting for a lock) still runs.
#include <functional>

class QObject;

// Installs the handlers once; `quit` runs in the event loop of `parent`'s
// thread, once for each signal that arrives.
void quitOnTerminationSignals(QObject* parent, std::function<void()> quit);
// Whether a termination signal has arrived (so no window should ask anything).
bool terminationRequested();
