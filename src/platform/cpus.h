#pragma once
// How many CPUs this process may run on: those of its CPU set, and no more than its cgroup's
// CPU quota allows.
#include <cstddef>
#include <string>

namespace platform {

// The CPUs of the process's affinity mask (sched_getaffinity), at least 1.
size_t affinityCpus();

// The CPUs the cgroup quota of the process allows, rounded up (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us over cpu.cfs_period_us, the smallest on the way from the process's own
// cgroup up to the hierarchy's root); 0 when there is no quota or it cannot be read. root
// is put before /proc/self/cgroup and /sys/fs/cgroup (empty: the real ones; a test gives a
// folder of its own).
size_t quotaCpus(const std::string& root = std::string());

// The CPUs the process may use: its CPU set, cut to its quota. At least 1.
size_t usableCpus();

} // namespace platform
