#pragma once
// A write past the file size limit (RLIMIT_FSIZE) raises SIGXFSZ, which ends
// the process by default. The programs ignore it, so such a write fails with
// EFBIG like a full disk, and the failure is handled where it happens.
#include <csignal>

inline void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
