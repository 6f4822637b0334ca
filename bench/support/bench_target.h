// Targets for the benchmark programs: a benchmark that names a target fails the program (non-zero
// exit) when a run misses it, so `make bench` reports slow code instead of only printing numbers.
// A target is a ratio to a reference measured in the same run, never a figure in milliseconds: a
// slower machine makes the reference slower too, a slower frame only the benchmark.
#pragma once
#include <string>

namespace bench {

// What a target is a multiple of (bench_main.cpp):
// - kCpu: the wall time of a fixed calibration pass (arithmetic and branches, a sort, a walk over a
//   16 MB chain that misses the caches), one thread. For logic, loading and other processor work.
// - kCpuTime: the processor time of that pass, for benchmarks that measure processor time.
// - kGl: the wall time of a bare frame on the OpenGL device: a 1280 x 720 target cleared (colour
//   and depth), shown on the window and finished. For frames drawn on the device. Only programs
//   built with the GL reference (v4_add_bench ... GL_REFERENCE) measure it.
enum class Reference { kCpu, kCpuTime, kGl };

// The run's real time per iteration must stay below ratio x the reference.
bool TimeTarget(const std::string& benchmark, Reference reference, double ratio);
// The run's counter (in milliseconds) must stay below ratio x the reference.
bool CounterTarget(const std::string& benchmark, const std::string& counter, Reference reference, double ratio);

// The program's GL reference, registered by bench/platform/gl_reference.cpp when it is linked in:
// one measurement in milliseconds, or a negative value when no context could be made.
using ReferenceProbe = double (*)();
bool SetGlReference(ReferenceProbe probe);

}  // namespace bench

// Registers a target at static-initialisation time, beside the BENCHMARK line it belongs to. The
// name is the run's name as the program reports it, or its start up to a '/' or '_' ("BM_X" holds
// for "BM_X/1" and "BM_X/2"; "BM_X/0" for the argument 0 alone): see V4_BENCH_TIME_TARGET_RUN.
// `reference` is kCpu, kCpuTime or kGl.
#define V4_BENCH_CAT2(a, b) a##b
#define V4_BENCH_CAT(a, b) V4_BENCH_CAT2(a, b)
#define V4_BENCH_TIME_TARGET(name, reference, ratio)        \
  static const bool V4_BENCH_CAT(v4BenchTarget, __LINE__) = \
      ::bench::TimeTarget(#name, ::bench::Reference::reference, ratio)
// A target for some runs only, named as a string ("BM_X/0").
#define V4_BENCH_TIME_TARGET_RUN(runName, reference, ratio) \
  static const bool V4_BENCH_CAT(v4BenchTarget, __LINE__) = \
      ::bench::TimeTarget(runName, ::bench::Reference::reference, ratio)
#define V4_BENCH_COUNTER_TARGET(name, counter, reference, ratio) \
  static const bool V4_BENCH_CAT(v4BenchTarget, __LINE__) =      \
      ::bench::CounterTarget(#name, counter, ::bench::Reference::reference, ratio)
