#include "framework/gui/memory.h"

#include <vector>

namespace brimholt::gui {

std::size_t GuiMemory::cache_size() const {
  std::shared_lock lock(mutex_);
  std::size_t n = 0;
  for (const auto& [type, entries] : caches_) n += entries.size();
  return n;
}

std::uint64_t GuiMemory::cache_builds() const {
  std::shared_lock lock(mutex_);
  return cache_builds_;
}

void GuiMemory::end_frame() {
  std::vector<std::shared_ptr<const void>> dropped;  // released after the lock
  std::unique_lock lock(mutex_);
  for (auto& [type, entries] : caches_) {
    for (auto it = entries.begin(); it != entries.end();) {
      if (frame_ - it->second.last_used >= kCacheFrames) {
        dropped.push_back(std::move(it->second.value));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  ++frame_;
}

std::uint64_t GuiMemory::frame() const {
  std::shared_lock lock(mutex_);
  return frame_;
}

void GuiMemory::clear() {
  std::unordered_map<Id, std::any> values;
  std::unordered_map<std::type_index, std::unordered_multimap<std::size_t, CacheEntry>> caches;
  std::unique_lock lock(mutex_);
  values.swap(values_);
  caches.swap(caches_);
}

}  // namespace brimholt::gui
