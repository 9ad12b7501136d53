// What the terminal presenter costs per flush: the first paint of the whole screen, in UTF-8
// and in KOI8-R, a console line that scrolls the screen (every row changes), and the bar of a
// pick list moving by one row. Bytes sent per flush are reported beside the time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/console/charset.h"
#include "support/fake_terminal_watch.h"
#include "ui/glyph_table.h"
#include "ui/screen.h"
#include "ui/tty_presenter.h"

namespace {

using dorva::console::Charset;
using dorva::console::ColourDepth;
using dorva::ui::GlyphTable;
using dorva::ui::TtyPresenter;

GlyphTable Glyphs(const Charset& charset = Charset::Utf8()) {
  return GlyphTable(charset, GlyphTable::Controls::kPictures);
}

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

void FirstPaint(benchmark::State& state, const Charset& charset) {
  dorva::ui::Screen screen;
  FillScreen(screen);
  const GlyphTable glyphs = Glyphs(charset);
  const dorva::console::FakeTerminalWatch terminal;
  Sink sink;
  for (auto _ : state) {
    TtyPresenter presenter(screen, ColourDepth::kSixteen, glyphs, sink.Output(), terminal);
    presenter.Flush();
  }
  state.counters["bytes/flush"] =
      benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}

void BM_FirstPaint(benchmark::State& state) { FirstPaint(state, Charset::Utf8()); }
BENCHMARK(BM_FirstPaint);

void BM_FirstPaintKoi8(benchmark::State& state) { FirstPaint(state, *Charset::Named("KOI8-R")); }
BENCHMARK(BM_FirstPaintKoi8);

void BM_ScrollingLine(benchmark::State& state) {
  dorva::ui::Screen screen;
  FillScreen(screen);
  screen.SetCursor(1, dorva::ui::kRows);
  Sink sink;
  const dorva::console::FakeTerminalWatch terminal;
  TtyPresenter presenter(screen, ColourDepth::kSixteen, Glyphs(), sink.Output(), terminal);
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
  const dorva::console::FakeTerminalWatch terminal;
  TtyPresenter presenter(screen, ColourDepth::kSixteen, Glyphs(), sink.Output(), terminal);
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
