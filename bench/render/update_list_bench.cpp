// The device manager's per-frame update walk over a screen's renderers: 600 flat boards (the battle
// screen holds about that many, most of them standing still), made one by one between other
// allocations so that they lie scattered over the heap as a screen's widgets do. Between frames the
// software rasteriser streams whole frames through the caches, so each walk starts cold: the bench
// writes 32 MB outside the timing before each one. The null device: this measures the walk and the
// boards' updates, not drawing. Target: 0.05 x the CPU reference (0.04 ms on a quiet development
// machine; a list of nodes took 0.05-0.06 ms there).
#include <benchmark/benchmark.h>

#include "bench/support/bench_target.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gl/null_device.h"
#include "render/board_renderer.h"
#include "render/dg_manager.h"

namespace {

constexpr int kBoards = 600;

void BM_UpdateRenderers(benchmark::State& state) {
  CDGManager mgr;
  if (!mgr.CreateDeviceWith([](int w, int h) { return std::make_unique<plat::NullDevice>(w, h); }, true, 1280, 720)) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<CDGBoardRenderer*> boards;
  std::vector<std::unique_ptr<char[]>> between;
  for (int i = 0; i < kBoards; ++i) {
    between.emplace_back(new char[64 + (i % 7) * 96]);
    auto* b = new CDGBoardRenderer(&mgr);
    b->SetMode(i % 4 == 0 ? CDGBoardRenderer::kWorld : CDGBoardRenderer::kScreen);
    b->SetPosition(static_cast<float>(i % 1280), static_cast<float>(i % 720), static_cast<float>(i % 16));
    b->SetSize(32, 32, true);
    boards.push_back(b);
  }
  std::vector<uint8_t> flush(32u << 20);
  uint8_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < flush.size(); i += 64) flush[i] = round;
    ++round;
    benchmark::ClobberMemory();
    state.ResumeTiming();
    mgr.UpdateRenderers();
  }
  for (CDGBoardRenderer* b : boards) b->Release();
}
BENCHMARK(BM_UpdateRenderers)->Unit(benchmark::kMicrosecond);
V4_BENCH_TIME_TARGET(BM_UpdateRenderers, kCpu, 0.05);

}  // namespace
