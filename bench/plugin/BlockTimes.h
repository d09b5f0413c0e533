#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

// The CPU time of each block a bench runs, from the thread's CPU clock (time spent waiting
// does not count), and the figures a run reports of them: the median, the 99th percentile and
// the largest block in microseconds (the true largest of the run), the largest as a share of
// the block's real-time budget, and the real-time factor from the summed CPU time.
class BlockTimes
{
public:
    explicit BlockTimes (std::size_t expected) { blocks.reserve (expected); }

    template <typename Block>
    void time (Block&& block)
    {
        const double start = threadMicros();
        block();
        blocks.push_back (threadMicros() - start);
    }

    std::size_t count() const { return blocks.size(); }

    void report (benchmark::State& state, double budgetMicros)
    {
        if (blocks.empty())
            return;
        double total = 0.0;
        for (double b : blocks)
            total += b;
        std::sort (blocks.begin(), blocks.end());
        const auto at = [this] (double q) { return blocks[std::min (blocks.size() - 1, (size_t) (q * (double) blocks.size()))]; };
        state.counters["min_us"] = blocks.front();
        state.counters["median_us"] = at (0.5);
        state.counters["p99_us"] = at (0.99);
        state.counters["max_us"] = blocks.back();
        state.counters["max_budget_pct"] = 100.0 * blocks.back() / budgetMicros;
        state.counters["cpu_rt"] = budgetMicros * (double) blocks.size() / total;
    }

private:
    static double threadMicros()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e6 * (double) t.tv_sec + 1e-3 * (double) t.tv_nsec;
    }

    std::vector<double> blocks;
};
