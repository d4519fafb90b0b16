// Work shared out among the cores: a counter hands out the items, so a
// worker that finishes early takes the next, and the calling thread works too.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// work(k) for every k < count on `threads` workers (0: every core); returns
// when every item is done.
template <class Work>
void for_each_parallel(std::size_t count, unsigned threads, Work&& work)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;)
            work(k);
    };
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, count)));
    std::vector<std::jthread> pool;
    // A system that refuses another thread (address space, process limits)
    // gets the work done by the threads it gave.
    try {
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(worker);
    } catch (const std::system_error&) {
    }
    worker();
}
