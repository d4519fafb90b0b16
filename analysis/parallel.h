// Work shared out among the cores: a counter hands out the items, so a
// worker that finishes early takes the next, and the calling thread works too.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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
