// What the terminal presenter costs per flush: the first paint of the whole screen, a
// console line that scrolls the screen (every row changes), and the bar of a pick list moving
// by one row. Bytes sent per flush are reported beside the time.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/screen.h"
#include "ui/tty_presenter.h"

namespace {

using dorva::console::ColourDepth;
using dorva::ui::TtyPresenter;

struct Sink {
  std::size_t bytes = 0;
  dorva::console::OutputSink Output() {
    return [this](std::string_view text) { bytes += text.size(); };
  }
};

void FillScreen(dorva::ui::Screen& screen) {
  for (int row = 1; row <= dorva::ui::kRows; ++row) {
    screen.SetCursor(1, row);
    screen.Write(std::string(79, static_cast<char>('A' + row)));
  }
}

void BM_FirstPaint(benchmark::State& state) {
  dorva::ui::Screen screen;
  FillScreen(screen);
  Sink sink;
  for (auto _ : state) {
    TtyPresenter presenter(screen, ColourDepth::kSixteen, sink.Output());
    presenter.Flush();
  }
  state.counters["bytes/flush"] =
      benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstPaint);

void BM_ScrollingLine(benchmark::State& state) {
  dorva::ui::Screen screen;
  FillScreen(screen);
  screen.SetCursor(1, dorva::ui::kRows);
  Sink sink;
  TtyPresenter presenter(screen, ColourDepth::kSixteen, sink.Output());
  screen.SetObserver(&presenter);
  presenter.Flush();
  sink.bytes = 0;
  int n = 0;
  for (auto _ : state) screen.WriteLine("Converting \"NETMAIL.DBF\" ... ok. " + std::to_string(n++));
  state.counters["bytes/flush"] =
      benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollingLine);

void BM_BarMove(benchmark::State& state) {
  dorva::ui::Screen screen;
  Sink sink;
  TtyPresenter presenter(screen, ColourDepth::kSixteen, sink.Output());
  screen.SetObserver(&presenter);
  presenter.Flush();
  sink.bytes = 0;
  int row = 0;
  for (auto _ : state) {
    screen.set_colour(0x07);
    screen.PutString(35, 12 + row, "Yes Please.");
    row ^= 1;
    screen.set_colour(0x1F);
    screen.PutString(35, 12 + row, "Yes Please.");
    presenter.Flush();
  }
  state.counters["bytes/flush"] =
      benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BarMove);

}  // namespace

BENCHMARK_MAIN();
