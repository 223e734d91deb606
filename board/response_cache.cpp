/*
 * Keeps database answers by key under a shared mutex: find() takes it shared, and the three
 * writers take it exclusively. store() keeps an answer only while the generation the caller read
 * before querying is still current. invalidate() and setEnabled() bump that generation as they
 * clear, so an answer read before either of them is refused.
 */
#include "response_cache.h"

#include <mutex>

namespace board {

ResponseCache::ResponseCache(std::size_t maxBytes, std::size_t maxEntryBytes)
    : maxBytes_(maxBytes), maxEntryBytes_(maxEntryBytes)
{
}

std::shared_ptr<const Response> ResponseCache::find(const std::string& key) const
{
    if (!enabled())
        return nullptr;
    std::shared_lock lock(mutex_);
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void ResponseCache::store(const std::string& key, const Response& response, std::uint64_t readAtGeneration)
{
    if (response.body.size() > maxEntryBytes_)
        return;
    std::unique_lock lock(mutex_);
    // Checked under the lock that invalidate() takes to change it.
    if (!enabled() || generation() != readAtGeneration)
        return;
    const std::size_t size = key.size() + response.body.size() + 256;
    // No eviction order is kept: an entry that would pass maxBytes first empties the whole map,
    // then goes in.
    if (bytes_ + size > maxBytes_) {
        entries_.clear();
        bytes_ = 0;
    }
    // A key already present keeps its older answer and is not counted twice.
    if (entries_.emplace(key, std::make_shared<const Response>(response)).second)
        bytes_ += size;
}

void ResponseCache::invalidate()
{
    std::unique_lock lock(mutex_);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    entries_.clear();
    bytes_ = 0;
}

void ResponseCache::setEnabled(bool on)
{
    std::unique_lock lock(mutex_);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    enabled_.store(on, std::memory_order_release);
    entries_.clear();
    bytes_ = 0;
}

} // namespace board
