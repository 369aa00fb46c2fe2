#pragma once
// A fixed set of database connections shared by the blocking pool's threads.
// Lease() waits until one is free; the lease gives it back when it ends. A
// connection that failed mid-use is dropped and reopened on its next lease.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace farmd {

template <class Connection>
class ConnectionPool {
public:
    using Opener = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(int size, Opener open) : open_(std::move(open)) {
        for (int i = 0; i < size; ++i) free_.push_back(nullptr);
    }

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.GiveBack(broken_ ? nullptr : std::move(c_)); }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }
        // The connection is in an unknown state: close it instead of reusing.
        void Broken() { broken_ = true; }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> c_;
        bool broken_ = false;
    };

    Lease Acquire() {
        std::unique_ptr<Connection> c;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return !free_.empty(); });
            c = std::move(free_.back());
            free_.pop_back();
        }
        if (!c) {
            try {
                c = open_();
            } catch (...) {
                GiveBack(nullptr);
                throw;
            }
        }
        return Lease(*this, std::move(c));
    }

private:
    void GiveBack(std::unique_ptr<Connection> c) {
        {
            std::lock_guard lock(m_);
            free_.push_back(std::move(c));
        }
        cv_.notify_one();
    }

    Opener open_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> free_;  // null: to be opened on lease
};

}  // namespace farmd
