#include "FitJobs.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace FitJobs {

int Threads(int requested) {
    // More threads than this gain nothing on a map of 16,384 cells.
    constexpr int MostThreads = 64;
    if (requested > 0) return std::min(requested, MostThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, MostThreads);
}

int FromEnvironment() {
    const char* text = std::getenv("TARNWICK_JOBS");
    if (!text) return 0;
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, problem] = std::from_chars(text, end, value);
    return problem == std::errc() && stop == end && value >= 1 ? value : 0;
}

void For(int threads, int count, int chunk, const std::function<void(int from, int to)>& work) {
    if (count <= 0) return;
    chunk = std::max(chunk, 1);
    const int chunks = (count + chunk - 1) / chunk;
    const int helpers = std::min(threads, chunks) - 1;
    if (helpers <= 0) {
        for (int c = 0; c < chunks; ++c)
            work(c * chunk, std::min(count, (c + 1) * chunk));
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&] {
        try {
            for (int c = next++; c < chunks; c = next++)
                work(c * chunk, std::min(count, (c + 1) * chunk));
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = chunks;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (int h = 0; h < helpers; ++h)
        pool.emplace_back(run);
    run();
    for (std::thread& thread : pool)
        thread.join();
    if (failure) std::rethrow_exception(failure);
}

double Sum(int threads, int count, int chunk, const std::function<double(int from, int to)>& work) {
    if (count <= 0) return 0;
    chunk = std::max(chunk, 1);
    std::vector<double> parts((count + chunk - 1) / chunk, 0.0);
    For(threads, count, chunk, [&](int from, int to) { parts[from / chunk] = work(from, to); });
    double total = 0;
    for (double part : parts)
        total += part;
    return total;
}

} // namespace FitJobs
