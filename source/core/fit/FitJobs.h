#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Work of the fit split over threads. The work is cut into chunks of a fixed size, whatever the
// number of threads, and sums are added chunk by chunk in order, so that the result has the same
// bits on one thread as on many.
namespace FitJobs {

// The threads a fit uses for requested (0: one for each core the machine has), at least 1.
int Threads(int requested);

// The thread count that TARNWICK_JOBS asks for, or 0 (all cores) when it is unset or not a
// number from 1 up.
int FromEnvironment();

// Runs work(from, to) over [0, count) in chunks of chunk items on up to threads threads. An
// exception thrown by the work is thrown here once every thread has stopped.
void For(int threads, int count, int chunk, const std::function<void(int from, int to)>& work);

// The sum of work(from, to) over the chunks of For, added in the order of the chunks.
double Sum(int threads, int count, int chunk, const std::function<double(int from, int to)>& work);

// The items of each group, for work side by side group by group: group g's items, in the order of
// the items, are members[from[g]..from[g + 1]). owner holds each item's group, 0..groups-1.
void Group(const std::vector<int>& owner, int groups, std::vector<int>& from, std::vector<int>& members);

} // namespace FitJobs
