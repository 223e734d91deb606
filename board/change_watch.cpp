#include "change_watch.h"

#include "log.h"

#include <libpq-fe.h>
#include <poll.h>

namespace board {

ChangeWatch::ChangeWatch(DatabaseUrl url, ResponseCache& cache) : url_(std::move(url)), cache_(cache)
{
    thread_ = std::thread([this] {
        if (url_.engine == Engine::PostgreSQL)
            watchPostgres();
        else
            watchSqlite();
        cache_.setEnabled(false);
    });
}

ChangeWatch::~ChangeWatch()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
}

bool ChangeWatch::pause(int ms)
{
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void ChangeWatch::watchPostgres()
{
    bool told = false;
    do {
        const char* keys[] = {"connect_timeout", "application_name", "keepalives_idle", "dbname", nullptr};
        const char* values[] = {"5", "zorvakboard-watch", "10", url_.target.c_str(), nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 1);
        PGresult* listen = conn && PQstatus(conn) == CONNECTION_OK
                               ? PQexec(conn, (std::string("LISTEN ") + ChangeChannel).c_str())
                               : nullptr;
        const bool listening = listen && PQresultStatus(listen) == PGRES_COMMAND_OK;
        PQclear(listen);
        if (!listening) {
            if (!told)
                logLine("zorvakboard: cannot listen for changes; answers are read from the database each time");
            told = true;
            PQfinish(conn);
            continue;
        }
        if (told)
            logLine("zorvakboard: listening for changes again");
        told = false;
        // Whatever was kept before is older than what the channel will tell.
        cache_.setEnabled(true);
        for (;;) {
            pollfd p{PQsocket(conn), POLLIN, 0};
            const int ready = ::poll(&p, 1, 200);
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    break;
            }
            if (ready < 0)
                continue;
            if (ready > 0 && !PQconsumeInput(conn))
                break;
            bool changed = false;
            while (PGnotify* n = PQnotifies(conn)) {
                changed = true;
                PQfreemem(n);
            }
            if (changed)
                cache_.invalidate();
            if (PQstatus(conn) != CONNECTION_OK)
                break;
        }
        cache_.setEnabled(false);
        PQfinish(conn);
    } while (pause(500));
}

void ChangeWatch::watchSqlite()
{
    std::unique_ptr<Database> db;
    std::int64_t seen = -1;
    do {
        try {
            if (!db)
                db = openDatabase(url_);
            const std::int64_t version = db->query("PRAGMA data_version").at(0).integer(0);
            if (seen < 0)
                cache_.setEnabled(true);
            else if (version != seen)
                cache_.invalidate();
            seen = version;
        } catch (const StoreError&) {
            cache_.setEnabled(false);
            db.reset();
            seen = -1;
        }
    } while (pause(50));
}

} // namespace board
