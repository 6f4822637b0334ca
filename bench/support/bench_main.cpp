// The main of every benchmark program: runs the benchmarks with the console output, then checks
// every run against the targets registered beside it and exits 1 when one is missed. A run that
// ended in an error is a miss, whether it has a target or not: nothing was measured.
// Every target is a ratio to a reference measured in the same run (bench_target.h): the references
// are measured before the first benchmark and again after each one, and a run is compared with the
// mean of the two that bracket it, so a machine that is slower (or busier) for part of the run
// slows the reference as much as the work. The verdict prints the run's figure, the reference's and
// both ratios.
// --v4_check_targets lists nothing and runs nothing: it checks that every registered target names
// a benchmark of this program and that its reference is measured here (exit 1 and the names that
// are not).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_target.h"

namespace bench {
namespace {

struct Target {
  std::string benchmark;
  std::string counter;  // empty: real time per iteration in ms
  Reference reference;
  double ratio;
};

std::vector<Target>& Targets() {
  static std::vector<Target> targets;
  return targets;
}

// --- references -----------------------------------------------------------------------------

ReferenceProbe& GlProbe() {
  static ReferenceProbe probe = nullptr;
  return probe;
}

bool WantsReference(Reference r) {
  for (const Target& t : Targets())
    if (t.reference == r) return true;
  return false;
}

const char* ReferenceName(Reference r) {
  switch (r) {
    case Reference::kCpu:
      return "cpu";
    case Reference::kCpuTime:
      return "cpu-time";
    case Reference::kGl:
      return "gl";
  }
  return "?";
}

// The figures of one measurement, in ms; negative: not measured.
struct References {
  double cpu = -1.0, cpuTime = -1.0, gl = -1.0;
  double Get(Reference r) const { return r == Reference::kCpu ? cpu : (r == Reference::kCpuTime ? cpuTime : gl); }
};

// <chrono> does not build with the CP932 execution charset: the clocks are read directly.
double ClockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The calibration pass: fixed work of the kinds the game's logic does. Integer arithmetic with
// data-dependent branches, a sort of 4,096 numbers, and 4,000 steps along a chain through 16 MB
// laid out at random, each step a cache (and mostly a TLB) miss, as walks over scattered widgets
// and tables are. About 1 ms on the machine the ratios were chosen on.
uint64_t CalibrationPass(uint64_t seed) {
  constexpr uint32_t kChain = 1u << 22;  // 4 Mi entries of 4 bytes
  static const std::vector<uint32_t> chain = [] {
    // One cycle through every entry (Sattolo), from a fixed seed: the same chain in every run.
    std::vector<uint32_t> next(kChain);
    for (uint32_t i = 0; i < kChain; ++i) next[i] = i;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint32_t i = kChain - 1; i > 0; --i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::swap(next[i], next[x % i]);
    }
    return next;
  }();
  uint64_t x = seed | 1, acc = 0;
  for (int i = 0; i < 150000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    if (x & 1)
      acc += x >> 3;
    else
      acc ^= x * 0x2545F4914F6CDD1Dull;
  }
  std::vector<uint32_t> v(4096);
  for (uint32_t& e : v) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    e = static_cast<uint32_t>(x);
  }
  std::sort(v.begin(), v.end());
  acc += v[17];
  uint32_t at = static_cast<uint32_t>(x) & (kChain - 1);
  for (int i = 0; i < 4000; ++i) at = chain[at];
  return acc + at;
}

// Three spans of 16 passes each; the median span's mean per pass, in wall and in thread CPU time.
// A span lasts long enough (~16 ms) that a busy machine's time slices show in it as they show in
// the benchmarks' own means.
void MeasureCpu(References& out) {
  static uint64_t sink = 0;
  sink += CalibrationPass(1);  // the chain is built outside the measurement
  std::vector<double> wall, cpu;
  for (int span = 0; span < 3; ++span) {
    const double w0 = ClockMs(CLOCK_MONOTONIC);
    const double c0 = ClockMs(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < 16; ++i) sink += CalibrationPass(sink + static_cast<uint64_t>(i));
    cpu.push_back((ClockMs(CLOCK_THREAD_CPUTIME_ID) - c0) / 16.0);
    wall.push_back((ClockMs(CLOCK_MONOTONIC) - w0) / 16.0);
  }
  benchmark::DoNotOptimize(sink);
  out.cpu = Median(wall);
  out.cpuTime = Median(cpu);
}

References MeasureReferences() {
  References r;
  if (WantsReference(Reference::kCpu) || WantsReference(Reference::kCpuTime)) MeasureCpu(r);
  if (WantsReference(Reference::kGl) && GlProbe()) r.gl = GlProbe()();
  return r;
}

// The mean of the measurements before and after a run; one alone when the other is missing.
double Bracketed(const References& before, const References& after, Reference which) {
  const double a = before.Get(which), b = after.Get(which);
  if (a > 0.0 && b > 0.0) return 0.5 * (a + b);
  return std::max(a, b);
}

void PrintReferences(const char* when, const References& r) {
  std::printf("reference %s:", when);
  if (r.cpu > 0.0) std::printf(" cpu %.4g ms (cpu-time %.4g ms)", r.cpu, r.cpuTime);
  if (WantsReference(Reference::kGl)) {
    if (r.gl > 0.0)
      std::printf(" gl %.4g ms", r.gl);
    else
      std::printf(" gl not measured");
  }
  std::printf("\n");
}

// --- results ----------------------------------------------------------------------------------

struct Result {
  std::string name;  // the run's name ("BM_X/1", "BM_X_median", ...)
  double realMs;
  benchmark::UserCounters counters;
  References before, after;  // measured just before and just after the run
};

struct Failure {
  std::string name, message;
};

// Collects every run while the console reporter prints it.
class CheckingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CheckingReporter(const References& first)
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), last_(first) {}
  std::vector<Result> results;
  std::vector<Failure> failures;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // A benchmark's aggregates come in a call of their own just after its runs: they share the
    // runs' references.
    bool onlyAggregates = true;
    for (const Run& r : runs) onlyAggregates = onlyAggregates && r.run_type == Run::RT_Aggregate;
    if (!onlyAggregates) {
      before_ = last_;
      last_ = MeasureReferences();
    }
    for (const Run& r : runs) {
      if (r.error_occurred) {
        failures.push_back({r.benchmark_name(), r.error_message});
        continue;
      }
      // Aggregates other than the median (mean, stddev, cv) are not compared.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      double ms = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                  benchmark::GetTimeUnitMultiplier(r.time_unit);
      results.push_back({r.benchmark_name(), ms, r.counters, before_, last_});
    }
  }

 private:
  References last_, before_;
};

// "BM_X" matches "BM_X", "BM_X/arg..." and "BM_X_median", not "BM_XY".
bool Matches(const std::string& run, const std::string& name) {
  if (run.compare(0, name.size(), name) != 0) return false;
  return run.size() == name.size() || run[name.size()] == '/' || run[name.size()] == '_';
}

// Collects the names a listing prints (one a line) instead of showing them.
class ListingReporter : public benchmark::ConsoleReporter {
 public:
  std::ostringstream names;
  ListingReporter() { SetOutputStream(&names); }
};

int CheckTargetNames(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string list = "--benchmark_list_tests=true";
  args.push_back(list.data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  ListingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<std::string> names;
  std::istringstream in(reporter.names.str());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  int unknown = 0;
  for (const Target& t : Targets()) {
    bool found = false;
    for (const std::string& name : names) found = found || Matches(name, t.benchmark);
    if (!found) {
      std::printf("target %s names no benchmark of this program\n", t.benchmark.c_str());
      ++unknown;
    }
    if (t.reference == Reference::kGl && !GlProbe()) {
      std::printf("target %s is a ratio to the GL reference, which this program does not measure\n",
                  t.benchmark.c_str());
      ++unknown;
    }
    if (!(t.ratio > 0.0)) {
      std::printf("target %s has no ratio above 0\n", t.benchmark.c_str());
      ++unknown;
    }
  }
  std::printf("%zu targets, %zu benchmarks, %d unknown\n", Targets().size(), names.size(), unknown);
  return unknown ? 1 : 0;
}

}  // namespace

bool TimeTarget(const std::string& benchmark, Reference reference, double ratio) {
  Targets().push_back({benchmark, "", reference, ratio});
  return true;
}

bool CounterTarget(const std::string& benchmark, const std::string& counter, Reference reference, double ratio) {
  Targets().push_back({benchmark, counter, reference, ratio});
  return true;
}

bool SetGlReference(ReferenceProbe probe) {
  GlProbe() = probe;
  return true;
}

}  // namespace bench

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--v4_check_targets") != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    return bench::CheckTargetNames(argc - 1, argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bench::References first = bench::MeasureReferences();
  bench::PrintReferences("before the benchmarks", first);
  bench::CheckingReporter reporter(first);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int missed = 0;
  for (const bench::Failure& f : reporter.failures) {
    std::printf("MISSED %s: error: %s\n", f.name.c_str(), f.message.c_str());
    ++missed;
  }
  for (const bench::Target& t : bench::Targets()) {
    for (const bench::Result& r : reporter.results) {
      if (!bench::Matches(r.name, t.benchmark)) continue;
      double value = r.realMs;
      if (!t.counter.empty()) {
        auto it = r.counters.find(t.counter);
        if (it == r.counters.end()) continue;
        value = it->second.value;
      }
      const char* what = t.counter.empty() ? "ms" : t.counter.c_str();
      const double ref = bench::Bracketed(r.before, r.after, t.reference);
      if (!(ref > 0.0)) {
        std::printf("MISSED %s %s %.4g: the %s reference was not measured\n", r.name.c_str(), what, value,
                    bench::ReferenceName(t.reference));
        ++missed;
        continue;
      }
      const double ratio = value / ref;
      const bool ok = ratio < t.ratio;
      std::printf("%s %s %s %.4g = %.4g x %s reference %.4g ms (target < %.4g x = %.4g ms)\n", ok ? "met   " : "MISSED",
                  r.name.c_str(), what, value, ratio, bench::ReferenceName(t.reference), ref, t.ratio, t.ratio * ref);
      if (!ok) ++missed;
    }
  }
  return missed ? 1 : 0;
}
