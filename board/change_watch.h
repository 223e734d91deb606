#pragma once
// Tells the response cache when the database changes, whichever board process
// changed it: PostgreSQL notifies every listening process at the commit of a
// change (LISTEN/NOTIFY on ChangeChannel); an SQLite file's data_version is
// looked at every 50 ms. While the channel is down (PostgreSQL cannot be
// reached) the cache is off, and it is emptied when the channel is back.
#include "database.h"
#include "response_cache.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace board {

// The channel a change is announced on, inside the transaction that makes it.
inline constexpr const char* ChangeChannel = "zorvakboard_changes";

class ChangeWatch {
public:
    ChangeWatch(DatabaseUrl url, ResponseCache& cache);
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;

private:
    void watchPostgres();
    void watchSqlite();
    // Waits up to ms, or until the watch stops; false once it stops.
    bool pause(int ms);

    DatabaseUrl url_;
    ResponseCache& cache_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace board
