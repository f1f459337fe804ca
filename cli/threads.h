// How many threads gbbig converts on.
#pragma once

namespace gbbig::cli {

// GBBIG_THREADS where it is set to a number from 1 (at most 256), else the processors that
// this process may run on: the CPUs of its affinity mask, fewer where a cgroup's CPU quota
// (cpu.max) allows less time than that.  Every thread reads, converts and writes.
unsigned ThreadCount();

}  // namespace gbbig::cli
