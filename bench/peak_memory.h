#pragma once
// The memory one pass of some work adds at its peak, measured in a process of
// its own so that nothing the benchmark did before hides it.
#include <functional>

// Forks. The child runs the pass once to bring in the code it runs (program
// and library pages count as resident once touched), then hands every free
// page of its heap back to the system (malloc_trim), so that no memory freed
// and kept for reuse can hide the next pass's; it resets its resident
// high-water mark (/proc/self/clear_refs), runs the pass again and reports
// that mark less what was resident before. Returns the bytes added, or -1 when
// a pass failed or nothing could be measured.
double peakAddedByPass(const std::function<bool()>& pass);
