#include "FitJobs.h"

#include "FitOptionNames.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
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
    const char* text = std::getenv(FitOptionNames::JobsVariable);
    if (!text) return 0;
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, problem] = std::from_chars(text, end, value);
    return problem == std::errc() && stop == end && value >= 1 ? value : 0;
}

namespace {

// One For call: its chunks are taken one at a time by the calling thread and the helpers.
struct TJob {
    const std::function<void(int from, int to)>* Work = nullptr;
    int Count = 0, Chunk = 1, Chunks = 0;
    std::atomic<int> Next{0};
    std::atomic<int> Done{0}; // chunks finished
    std::mutex Lock;
    std::condition_variable Finished;
    std::exception_ptr Failure; // under Lock

    // Runs chunks until none is left. After a failure the other chunks still run, so that every
    // chunk is accounted for; the first failure is kept. Only a failure and the last chunk take
    // the lock: a fit runs thousands of small chunks.
    void Help() {
        int finished = 0;
        for (int c = Next++; c < Chunks; c = Next++) {
            try {
                (*Work)(c * Chunk, std::min(Count, (c + 1) * Chunk));
            } catch (...) {
                const std::lock_guard lock(Lock);
                if (!Failure) Failure = std::current_exception();
            }
            ++finished;
        }
        if (finished > 0 && Done.fetch_add(finished) + finished == Chunks) {
            const std::lock_guard lock(Lock);
            Finished.notify_all();
        }
    }
};

// Threads made once for the whole run and woken for each For: a fit calls For hundreds of times,
// and starting threads for each call would cost more than the work of many.
class TPool {
  public:
    static TPool& Get() {
        static TPool pool;
        return pool;
    }
    // Offers the job to helpers more threads.
    void Offer(const std::shared_ptr<TJob>& job, int helpers) {
        {
            const std::lock_guard lock(Lock_);
            for (int h = 0; h < helpers; ++h)
                Queue_.push_back(job);
            Grow(std::min<int>(static_cast<int>(Queue_.size()), MaxThreads()));
        }
        // One sleeper for each offer: waking every thread of the pool for a job that wants a few
        // costs more than small jobs gain on a busy machine.
        for (int h = 0; h < helpers; ++h)
            Wake_.notify_one();
    }
    ~TPool() {
        {
            const std::lock_guard lock(Lock_);
            Stop_ = true;
        }
        Wake_.notify_all();
        for (std::thread& thread : Threads_)
            thread.join();
    }

  private:
    static int MaxThreads() { return Threads(0) - 1; }
    void Grow(int wanted) {
        while (static_cast<int>(Threads_.size()) < wanted)
            Threads_.emplace_back([this] { Serve(); });
    }
    void Serve() {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::unique_lock lock(Lock_);
                Wake_.wait(lock, [this] { return Stop_ || !Queue_.empty(); });
                if (Queue_.empty()) return;
                job = std::move(Queue_.front());
                Queue_.pop_front();
            }
            job->Help();
        }
    }
    std::mutex Lock_;
    std::condition_variable Wake_;
    std::deque<std::shared_ptr<TJob>> Queue_;
    std::vector<std::thread> Threads_;
    bool Stop_ = false;
};

} // namespace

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
    auto job = std::make_shared<TJob>();
    job->Work = &work;
    job->Count = count;
    job->Chunk = chunk;
    job->Chunks = chunks;
    TPool::Get().Offer(job, helpers);
    job->Help();
    std::unique_lock lock(job->Lock);
    job->Finished.wait(lock, [&] { return job->Done.load() >= job->Chunks; });
    if (job->Failure) std::rethrow_exception(job->Failure);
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

void Group(const std::vector<int>& owner, int groups, std::vector<int>& from, std::vector<int>& members) {
    from.assign(groups + 1, 0);
    for (int g : owner)
        ++from[g + 1];
    for (int g = 0; g < groups; ++g)
        from[g + 1] += from[g];
    members.resize(owner.size());
    std::vector<int> next(from.begin(), from.end() - 1);
    for (int i = 0; i < static_cast<int>(owner.size()); ++i)
        members[next[owner[i]]++] = i;
}

} // namespace FitJobs
