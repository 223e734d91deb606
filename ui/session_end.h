#pragma once
// The desktop session ending (log-out, shutdown) asks the program's quit
// question, like a close. "No" cancels the session's end where the session
// manager lets the program ask; "Yes" lets it go on and ends the program.
#include <QObject>
#include <functional>

// alreadyLeaving: the program is ending anyway (asks nothing).
// mayEnd: asks the quit question; true lets the session end.
// end: ends the program, run from the event loop once the session has been let go.
void askOnSessionEnd(QObject* window, std::function<bool()> alreadyLeaving, std::function<bool()> mayEnd,
                     std::function<void()> end);
