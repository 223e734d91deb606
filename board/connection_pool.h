#pragma once
// Database connections kept open between requests. A worker takes one for a
// request and gives it back; a connection found lost is dropped, and the next
// request opens a new one, so the board is back as soon as its database is.
#include "database.h"

#include <memory>
#include <mutex>
#include <vector>

namespace board {

class ConnectionPool {
public:
    ConnectionPool(DatabaseUrl url, std::size_t keep);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Database> db, bool reused);
        Lease(Lease&&) = default;
        ~Lease();
        Database& operator*() { return *db_; }
        Database* operator->() { return db_.get(); }
        // Whether the connection had served a request before (it may have
        // been lost since).
        bool reused() const { return reused_; }
        // Drops the connection instead of giving it back.
        void discard() { db_.reset(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Database> db_;
        bool reused_;
    };

    // An idle connection, or a new one (throws StoreError Unavailable when the
    // database cannot be reached).
    Lease acquire();
    const DatabaseUrl& url() const { return url_; }

private:
    void giveBack(std::unique_ptr<Database> db);

    DatabaseUrl url_;
    std::size_t keep_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Database>> idle_;
};

} // namespace board
