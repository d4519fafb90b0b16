// Work shared out among the cores: a counter hands out the items, so a
// worker that finishes early takes the next, and the calling thread works too.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// work(k) for every k < count on `threads` workers (0: every core); returns
// when every item is done. An exception of a worker (memory running out)
// stops the handing out and is thrown again here, in the calling thread,
// once every worker has stopped.
template <class Work>
void for_each_parallel(std::size_t count, unsigned threads, Work&& work)
{
    std::atomic<std::size_t> next{0};
    std::mutex failed;
    std::exception_ptr first;
    auto worker = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1)) < count;)
                work(k);
        } catch (...) {
            next = count;
            const std::lock_guard<std::mutex> hold(failed);
            if (!first)
                first = std::current_exception();
        }
    };
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, count)));
    {
        std::vector<std::jthread> pool;
        // A system that refuses another thread (address space, process
        // limits) gets the work done by the threads it gave.
        try {
            for (unsigned t = 1; t < threads; ++t)
                pool.emplace_back(worker);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        worker();
    }
    if (first)
        std::rethrow_exception(first);
}

// Workers made once and kept for a whole run: run(count, work) shares the
// items out as for_each_parallel does (the calling thread works too), but a
// run of many short rounds (the batch tool's blocks) makes no thread a
// round. One caller at a time.
class worker_pool {
public:
    // 0: every core. A system that refuses a thread gets the work done by
    // those it gave.
    explicit worker_pool(unsigned threads)
    {
        if (threads == 0)
            threads = std::max(1u, std::thread::hardware_concurrency());
        try {
            for (unsigned t = 1; t < threads; ++t)
                helpers_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    ~worker_pool()
    {
        {
            const std::lock_guard<std::mutex> hold(m_);
            stopping_ = true;
        }
        wake_.notify_all();
    }
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // work(k) for every k < count; returns when every item is done. An
    // exception of a worker stops the handing out and is thrown again here
    // once every worker has stopped.
    void run(std::size_t count, const std::function<void(std::size_t)>& work)
    {
        {
            const std::lock_guard<std::mutex> hold(m_);
            work_ = &work;
            count_ = count;
            next_ = 0;
            first_ = nullptr;
            active_ = helpers_.size();
            ++round_;
        }
        wake_.notify_all();
        take_items();
        std::unique_lock<std::mutex> hold(m_);
        done_.wait(hold, [&] { return active_ == 0; });
        work_ = nullptr;
        if (first_)
            std::rethrow_exception(std::exchange(first_, nullptr));
    }

private:
    void take_items()
    {
        try {
            for (std::size_t k; (k = next_.fetch_add(1)) < count_;)
                (*work_)(k);
        } catch (...) {
            next_ = count_;
            const std::lock_guard<std::mutex> hold(m_);
            if (!first_)
                first_ = std::current_exception();
        }
    }
    void serve()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(m_);
                wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
                if (stopping_)
                    return;
                seen = round_;
            }
            take_items();
            {
                const std::lock_guard<std::mutex> hold(m_);
                if (--active_ == 0)
                    done_.notify_one();
            }
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t active_ = 0;
    uint64_t round_ = 0;
    bool stopping_ = false;
    std::exception_ptr first_;
    std::vector<std::jthread> helpers_;  // last: joined before the rest goes
};
