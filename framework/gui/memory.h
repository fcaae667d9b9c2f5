// The temporary memory of one editor window's GUI context: typed values under ids, shared
// reference-counted slots and a frame cache. Never persisted; dropped with the context when
// the window closes.
//
// - Typed values: a read finds a value only when one of the same type is stored under the
//   id; storing a value of another type replaces it. Values are copied in and out.
// - Shared slots: a `std::shared_ptr<T>` stored under an id; a read returns a new reference.
// - Frame cache: values built from a key and reused while the key is asked for; an entry
//   no frame has asked for during the last 60 frames is dropped at the end of a frame.
//
// [gui thread] Every accessor takes the memory's lock once (shared for reads, exclusive for
// writes) and releases it before returning; none calls user code while holding it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "framework/gui/id.h"

namespace brimholt::gui {

class GuiMemory {
 public:
  // Frames an unused cache entry survives.
  static constexpr std::uint64_t kCacheFrames = 60;

  // ---- typed values
  template <class T>
  std::optional<T> get(Id id) const {
    std::shared_lock lock(mutex_);
    const auto it = values_.find(id);
    if (it == values_.end()) return std::nullopt;
    if (const T* v = std::any_cast<T>(&it->second)) return *v;
    return std::nullopt;
  }
  template <class T>
  T get_or(Id id, T fallback) const {
    auto v = get<T>(id);
    return v ? std::move(*v) : std::move(fallback);
  }
  template <class T>
  bool contains(Id id) const {
    std::shared_lock lock(mutex_);
    const auto it = values_.find(id);
    return it != values_.end() && std::any_cast<T>(&it->second) != nullptr;
  }
  // Whether anything (of any type) is stored under the id.
  bool contains_any(Id id) const {
    std::shared_lock lock(mutex_);
    return values_.count(id) != 0;
  }
  template <class T>
  void insert(Id id, T value) {
    std::unique_lock lock(mutex_);
    values_[id] = std::any(std::move(value));
  }
  // Removes whatever is stored under the id (a value or a shared slot).
  void remove(Id id) {
    std::unique_lock lock(mutex_);
    values_.erase(id);
  }

  // ---- shared reference-counted slots
  template <class T>
  std::shared_ptr<T> shared_slot(Id id) const {
    std::shared_lock lock(mutex_);
    const auto it = values_.find(id);
    if (it == values_.end()) return nullptr;
    if (const auto* p = std::any_cast<std::shared_ptr<T>>(&it->second)) return *p;
    return nullptr;
  }
  // Stores a further reference (the caller keeps its own), releasing any earlier value.
  template <class T>
  void store_shared_slot(Id id, std::shared_ptr<T> value) {
    std::any old;
    {
      std::unique_lock lock(mutex_);
      auto& slot = values_[id];
      old = std::move(slot);
      slot = std::any(std::move(value));
    }
    // The old value is released here, outside the lock (its destructor may do anything).
  }

  // ---- frame cache
  // The value cached for `key`, building it with `build(key)` (which returns a V) when the
  // key is new. Keys of one type compare with ==, hashed by `Hash`.
  template <class V, class K, class Build, class Hash = std::hash<K>>
  std::shared_ptr<const V> cached(const K& key, Build&& build) {
    return cached_hashed<V>(key, Hash{}(key), std::forward<Build>(build));
  }
  // The same with the key's hash given (keys without a std::hash).
  template <class V, class K, class Build>
  std::shared_ptr<const V> cached_hashed(const K& key, std::size_t h, Build&& build) {
    const std::type_index type(typeid(std::pair<K, V>));
    {
      std::unique_lock lock(mutex_);
      if (auto* entry = find_entry<K>(type, h, key)) {
        entry->last_used = frame_;
        return std::static_pointer_cast<const V>(entry->value);
      }
    }
    std::shared_ptr<const V> built = std::make_shared<const V>(build(key));
    std::unique_lock lock(mutex_);
    if (auto* entry = find_entry<K>(type, h, key)) {  // built meanwhile (re-entrant builder)
      entry->last_used = frame_;
      return std::static_pointer_cast<const V>(entry->value);
    }
    caches_[type].emplace(h, CacheEntry{std::any(key), built, frame_});
    ++cache_builds_;
    return built;
  }

  // Number of cache entries, and how many the cache has built so far.
  std::size_t cache_size() const;
  std::uint64_t cache_builds() const;

  // ---- frame bookkeeping (the GUI runtime calls these)
  // Drops cache entries unused for kCacheFrames frames, then advances the frame number.
  void end_frame();
  std::uint64_t frame() const;

  // Drops everything.
  void clear();

 private:
  struct CacheEntry {
    std::any key;
    std::shared_ptr<const void> value;
    std::uint64_t last_used = 0;
  };

  template <class K>
  CacheEntry* find_entry(const std::type_index& type, std::size_t h, const K& key) {
    const auto cit = caches_.find(type);
    if (cit == caches_.end()) return nullptr;
    auto [begin, end] = cit->second.equal_range(h);
    for (auto it = begin; it != end; ++it) {
      if (const K* k = std::any_cast<K>(&it->second.key); k && *k == key) return &it->second;
    }
    return nullptr;
  }

  mutable std::shared_mutex mutex_;
  std::unordered_map<Id, std::any> values_;
  std::unordered_map<std::type_index, std::unordered_multimap<std::size_t, CacheEntry>> caches_;
  std::uint64_t frame_ = 0;
  std::uint64_t cache_builds_ = 0;
};

// Combines a hash into a seed (for frame-cache key hashers).
inline std::size_t hash_combine(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace brimholt::gui
