// Checks of the engine's thread rules (output_stage.cpp, decrypt_ahead.cpp):
// a lock that knows which thread holds it, and owner tags for what passes
// between the main thread and a worker. Builds without NDEBUG (the
// sanitizer builds among them) assert the rules at every hand-over; release
// builds use the plain lock and keep no tags.
#ifndef KOVALT_UNZIP_THREAD_RULES_H
#define KOVALT_UNZIP_THREAD_RULES_H

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <thread>

// Who may touch a buffer, a record or a handle now.
enum class Owner : unsigned char { Main, Worker };

#ifndef NDEBUG

class RuleLock {
public:
    void lock() {
        mutex_.lock();
        holder_.store(std::this_thread::get_id());
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        holder_.store(std::this_thread::get_id());
        return true;
    }
    void unlock() {
        holder_.store(std::thread::id());
        mutex_.unlock();
    }
    bool HeldHere() const { return holder_.load() == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
};

// A condition that waits on a RuleLock, so the lock's holder stays known
// across the wait.
using RuleCondition = std::condition_variable_any;

class OwnerTag {
public:
    void Set(Owner owner) { owner_.store(owner); }
    bool Is(Owner owner) const { return owner_.load() == owner; }

private:
    std::atomic<Owner> owner_{Owner::Main};
};

#else

using RuleLock = std::mutex;
using RuleCondition = std::condition_variable;

// Nothing to keep: the checks that read a tag are compiled out with NDEBUG.
class OwnerTag {
public:
    void Set(Owner) {}
};

#endif

// Tells a running worker to stop (the flag set under its lock, so that a
// worker about to wait sees it), wakes it and joins it.
template <typename Condition>
void StopAndJoin(RuleLock& lock, Condition& wake, std::atomic<bool>& stop, std::thread& worker,
                 std::thread::id& workerId) {
    {
        std::lock_guard<RuleLock> hold(lock);
        stop.store(true);
    }
    wake.notify_all();
    worker.join();
    workerId = std::thread::id();
}

#endif  // KOVALT_UNZIP_THREAD_RULES_H
