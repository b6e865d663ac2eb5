// SPDX-License-Identifier: MIT
// Module-safe strings side by side with std::string doing the same work.
#include <benchmark/benchmark.h>

#include <string>

#include "osdep/DLLString.h"

namespace tl::kestrel {
namespace {

// Times appending, copying and assigning, with each template registered once per string type so
// that both run the same code. Inputs are built before the timed loop, so their construction is
// not counted. The append cases start each iteration from an empty string, which makes buffer
// growth part of the result. Passing the text pointer to DoNotOptimize keeps the compiler from
// discarding the work.
constexpr std::size_t kTotal = 1000000;

template <class S>
void AppendOneCharacter(benchmark::State& state) {
  const S one("x");
  for (auto _ : state) {
    S text;
    for (std::size_t i = 0; i < kTotal; ++i) text += one;
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK_TEMPLATE(AppendOneCharacter, DLLString)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(AppendOneCharacter, std::string)->Unit(benchmark::kMillisecond);

template <class S>
void AppendBlocks64(benchmark::State& state) {
  const std::string bytes(64, 'b');
  const S block(bytes.c_str());
  for (auto _ : state) {
    S text;
    // 1000000 / 64 is exactly 15625 blocks, so the byte count reported below is exact; a total
    // that is not a multiple of 64 would overstate it.
    for (std::size_t i = 0; i < kTotal / 64; ++i) text += block;
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}
BENCHMARK_TEMPLATE(AppendBlocks64, DLLString)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(AppendBlocks64, std::string)->Unit(benchmark::kMicrosecond);

template <class S>
void Copy(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'c');
  const S source(bytes.c_str());
  for (auto _ : state) {
    S copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}
BENCHMARK_TEMPLATE(Copy, DLLString)->Arg(64)->Arg(1024);
BENCHMARK_TEMPLATE(Copy, std::string)->Arg(64)->Arg(1024);

// Alternating sources of 1000 and 600 characters: the target's buffer holds
// both, so neither kind reallocates after the first round.
template <class S>
void Assign(benchmark::State& state) {
  const S first(std::string(1000, 'a').c_str());
  // 600 is more than half of 1000. A text under half the capacity could make DLLString shrink its
  // buffer, and the loop would then time allocation too.
  const S second(std::string(600, 'b').c_str());
  S target(first);
  for (auto _ : state) {
    target = second;
    benchmark::DoNotOptimize(target.c_str());
    target = first;
    benchmark::DoNotOptimize(target.c_str());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2));
}
BENCHMARK_TEMPLATE(Assign, DLLString);
BENCHMARK_TEMPLATE(Assign, std::string);

}  // namespace
}  // namespace tl::kestrel
