#include "connection_pool.h"

namespace board {

ConnectionPool::ConnectionPool(DatabaseUrl url, std::size_t keep) : url_(std::move(url)), keep_(keep) {}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<Database> db, bool reused)
    : pool_(&pool), db_(std::move(db)), reused_(reused)
{
}

ConnectionPool::Lease::~Lease()
{
    if (db_ && db_->healthy())
        pool_->giveBack(std::move(db_));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<Database> db = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(db), true);
        }
    }
    return Lease(*this, openDatabase(url_), false);
}

void ConnectionPool::giveBack(std::unique_ptr<Database> db)
{
    std::lock_guard lock(mutex_);
    if (idle_.size() < keep_)
        idle_.push_back(std::move(db));
}

} // namespace board
