/*
 * Reads the steady clock as seconds for run timing, and the local time of day for seeding.
 */
#include "clock.h"

#include <QTime>
#include <chrono>

double SteadyClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SteadyClock::timeOfDay() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}
