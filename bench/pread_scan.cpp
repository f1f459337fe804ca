// Reads one file with N threads at once, each its own share with pread into a buffer of its
// own, and touches every cache line of what it read: how fast this machine hands a file out
// of the page cache to several cores.  Prints the bytes read, the seconds and GB/s.
//
//   pread_scan [-t THREADS] [-b BUFFER_KIB] [-p PASSES] FILE
//
// THREADS defaults to the CPUs this process may run on; BUFFER_KIB to 128, as cat reads (a
// buffer that stays in the core's cache: 256 KiB reads ran at a quarter of the speed here);
// PASSES to 1: more read the file again, each thread its own share, so that the time of a
// small file stays long beside the start of the threads.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

unsigned AllowedCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

struct Share {
  int fd;
  off_t begin;
  off_t end;
};

// Reads the share passes times; returns a sum of one word of every 64 bytes, or sets failed.
std::uint64_t Scan(Share share, std::size_t buffer_size, unsigned passes,
                   std::atomic<bool>& failed) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[buffer_size]);
  std::uint64_t sum = 0;
  for (unsigned pass = 0; pass < passes; ++pass) {
    for (off_t at = share.begin; at < share.end;) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<off_t>(static_cast<off_t>(buffer_size), share.end - at));
      const ssize_t got = pread(share.fd, buffer.get(), want, at);
      if (got <= 0) {
        failed = true;
        return sum;
      }
      for (ssize_t i = 0; i + 8 <= got; i += 64) {
        std::uint64_t word;
        std::memcpy(&word, buffer.get() + i, sizeof word);
        sum += word;
      }
      at += got;
    }
  }
  return sum;
}

int Usage() {
  std::fputs("usage: pread_scan [-t THREADS] [-b BUFFER_KIB] [-p PASSES] FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = AllowedCpus();
  std::size_t buffer_size = 128 << 10;
  unsigned passes = 1;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (std::strcmp(argv[i], "-t") == 0 && valued) {
      threads = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "-b") == 0 && valued) {
      buffer_size = static_cast<std::size_t>(std::strtoul(argv[++i], nullptr, 10)) << 10;
    } else if (std::strcmp(argv[i], "-p") == 0 && valued) {
      passes = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (path == nullptr && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (path == nullptr || threads == 0 || buffer_size == 0 || passes == 0) return Usage();
  const int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    return 1;
  }
  const off_t size = st.st_size;
  std::atomic<bool> failed{false};
  std::vector<std::uint64_t> sums(threads);
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      const Share share{fd, size / threads * t, t + 1 == threads ? size : size / threads * (t + 1)};
      workers.emplace_back([&, t, share] { sums[t] = Scan(share, buffer_size, passes, failed); });
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "pread_scan: %s: a read failed\n", path);
    return 1;
  }
  std::uint64_t sum = 0;
  for (const std::uint64_t s : sums) sum += s;
  const double bytes = static_cast<double>(size) * passes;
  std::printf("%.0f bytes %u threads %.6f s %.2f GB/s (sum %llx)\n", bytes, threads, seconds,
              bytes / seconds / 1e9, static_cast<unsigned long long>(sum));
  return 0;
}
