#include "cli/threads.h"

#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace gbbig::cli {
namespace {

constexpr unsigned kMaxThreads = 256;

// The CPUs in the affinity mask; 0 when it cannot be asked.
unsigned AffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

// CPUs' worth of time that the cgroup v2 quotas of this process allow (the lowest quota of its
// cgroup and the cgroups above it, rounded up); 0 for no quota.
unsigned QuotaCount() {
  std::ifstream cgroups("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(cgroups, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  if (path.empty() || path[0] != '/') return 0;
  unsigned lowest = 0;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (max >> quota >> period && quota != "max" && period > 0) {
      const long long q = std::atoll(quota.c_str());
      if (q > 0) {
        const long long cpus = (q + period - 1) / period;
        if (lowest == 0 || cpus < lowest) lowest = static_cast<unsigned>(cpus);
      }
    }
    if (path == "/") return lowest;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

}  // namespace

unsigned ThreadCount() {
  if (const char* env = std::getenv("GBBIG_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && n >= 1)
      return n > static_cast<long>(kMaxThreads) ? kMaxThreads : static_cast<unsigned>(n);
  }
  unsigned n = AffinityCount();
  if (n == 0) n = std::thread::hardware_concurrency();
  if (const unsigned quota = QuotaCount(); quota != 0 && (n == 0 || quota < n)) n = quota;
  return n == 0 ? 1 : n < kMaxThreads ? n : kMaxThreads;
}

}  // namespace gbbig::cli
