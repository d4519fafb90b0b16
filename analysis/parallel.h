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
// round. A round ends when its items are done, not when every worker has
// looked in: on a loaded machine a worker the system has not yet woken
// holds no round up, and takes no item of a round not its own. One caller
// at a time.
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

    // work(k) for every k < count (below 2^32); returns when every item is
    // done. An exception of a worker stops the work (the items left are
    // passed over) and is thrown again here once the round is over.
    void run(std::size_t count, const std::function<void(std::size_t)>& work)
    {
        uint32_t round;
        {
            const std::lock_guard<std::mutex> hold(m_);
            round = ++round_;
            work_ = &work;
            count_ = count;
            first_ = nullptr;
            failed_ = false;
            done_ = 0;
            next_ = uint64_t{round} << 32;
        }
        wake_.notify_all();
        take_items(round, &work, count);
        std::unique_lock<std::mutex> hold(m_);
        finished_.wait(hold, [&] { return done_.load() == count; });
        if (first_)
            std::rethrow_exception(std::exchange(first_, nullptr));
    }

private:
    // Items of `round` while it has any left: the round and the next item
    // share one word, so a worker late for its round takes nothing of the
    // next.
    void take_items(uint32_t round, const std::function<void(std::size_t)>* work, std::size_t count)
    {
        for (;;) {
            uint64_t v = next_.load();
            do
                if ((v >> 32) != round || (v & 0xffffffffu) >= count)
                    return;
            while (!next_.compare_exchange_weak(v, v + 1));
            if (!failed_.load())
                try {
                    (*work)(static_cast<std::size_t>(v & 0xffffffffu));
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(m_);
                    failed_ = true;
                    if (!first_)
                        first_ = std::current_exception();
                }
            if (done_.fetch_add(1) + 1 == count) {
                const std::lock_guard<std::mutex> hold(m_);
                finished_.notify_one();
            }
        }
    }
    void serve()
    {
        uint32_t seen = 0;
        for (;;) {
            const std::function<void(std::size_t)>* work;
            std::size_t count;
            {
                std::unique_lock<std::mutex> hold(m_);
                wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
                if (stopping_)
                    return;
                seen = round_;
                work = work_;
                count = count_;
            }
            take_items(seen, work, count);
        }
    }

    std::mutex m_;
    std::condition_variable wake_, finished_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<uint64_t> next_{0};  // the round, then the next item
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> failed_{false};
    uint32_t round_ = 0;
    bool stopping_ = false;
    std::exception_ptr first_;
    std::vector<std::jthread> helpers_;  // last: joined before the rest goes
};
