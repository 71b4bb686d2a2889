#pragma once
// The live handles of one C interface. A handle is recorded when its
// createInstance hands it out and forgotten when destroyInstance frees it;
// every entry asks first, so a destroyed or never-created handle gets the
// interface's "no instance" answer instead of reaching freed memory. Handles
// are compared as addresses only: nothing behind an unknown one is read.
//
// The registry is guarded by its own lock; it does not make one instance
// safe to use from two threads at once (that stays the caller's rule).

#include <mutex>
#include <new>
#include <unordered_set>

template <typename T>
class HandleRegistry {
public:
    // The process-wide registry of handles of type T. It is never destroyed,
    // so a host that destroys a handle while the process exits (after the
    // library's statics are gone) still finds it; nothing runs at unload.
    static HandleRegistry& Instance() {
        static HandleRegistry* const registry = new HandleRegistry;
        return *registry;
    }

    // Records a handle just created; false (the handle is not recorded) when
    // there was no memory for it.
    bool Add(const T* handle) noexcept {
        if (handle == nullptr) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            m_live.insert(handle);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    // Forgets a handle; true when it was live, and only then may the caller free it.
    bool Remove(const T* handle) noexcept {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.erase(handle) == 1;
    }

    bool Contains(const T* handle) const noexcept {
        if (handle == nullptr) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.count(handle) == 1;
    }

private:
    HandleRegistry() = default;

    mutable std::mutex m_mutex;
    std::unordered_set<const T*> m_live;
};
