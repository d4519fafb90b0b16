#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "analysis/parallel.h"

// One pool over many rounds, as the batch tool's blocks use it: every item
// of every round done exactly once (rounds of no item, of fewer items than
// workers and of many); a worker's exception reaches the caller once the
// round has stopped, and the pool serves the next round as before.
TEST(worker_pool, every_item_once_each_round_and_exceptions_reach_the_caller)
{
    for (const unsigned threads : {1u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        worker_pool pool(threads);
        for (const std::size_t count : {0u, 1u, 3u, 1000u, 7u}) {
            for (int round = 0; round < 50; ++round) {
                std::vector<std::atomic<int>> done(count);
                pool.run(count, [&](std::size_t k) { done[k].fetch_add(1); });
                for (std::size_t k = 0; k < count; ++k)
                    ASSERT_EQ(done[k].load(), 1) << "item " << k << " of " << count << ", round " << round;
            }
        }
        EXPECT_THROW(pool.run(100, [](std::size_t k) {
            if (k == 37)
                throw std::runtime_error("item 37");
        }),
                     std::runtime_error);
        std::atomic<std::size_t> sum{0};
        pool.run(100, [&](std::size_t k) { sum += k; });
        EXPECT_EQ(sum.load(), 4950u);
    }
}
