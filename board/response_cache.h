#pragma once
// Answers to queries kept in memory, so that a table asked for again and again
// is served without a trip to the database. Nothing in it is the board's own
// state: every entry was read from the database, and all are dropped the
// moment the database tells of a change (change_watch.h) or this process makes
// one. While the database cannot tell (its channel is down) the cache is off.
#include "message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace board {

class ResponseCache {
public:
    explicit ResponseCache(std::size_t maxBytes = 32 * 1024 * 1024, std::size_t maxEntryBytes = 256 * 1024);

    // The answer kept for a key, if the cache is on and has one.
    std::shared_ptr<const Response> find(const std::string& key) const;
    // Changes whenever the cache is cleared: read it before reading the
    // database, and store() keeps the answer only if it has not changed since,
    // so an answer read before a change never outlives the change.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    void store(const std::string& key, const Response& response, std::uint64_t readAtGeneration);
    // Drops every answer (the database changed).
    void invalidate();
    // Off: nothing is found or kept (and what was kept is dropped).
    void setEnabled(bool on);
    bool enabled() const { return enabled_.load(std::memory_order_acquire); }

private:
    std::size_t maxBytes_, maxEntryBytes_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> enabled_{false};
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Response>> entries_;
    std::size_t bytes_ = 0;
};

} // namespace board
