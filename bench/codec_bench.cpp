// Throughput of explode and implode over 2000 messages, one message at a time, beside
// libstorm's SCompExplode/SCompImplode and a plain memcpy of the same bytes. Counters: text
// bytes per second, the compressed size over the text size ("ratio"), and for explode run
// against libstorm in turn, libstorm's time over ours ("speedup").
#include <StormLib.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/memory_stream.h"
#include "support/codec_test_support.h"
#include "support/message_generator.h"

namespace dorva::codec {
namespace {

using testing::Bytes;

struct Message {
  Bytes text;
  Bytes stream;  // our binary 4096 stream of it
};

Message Make(Bytes text, CodecWorkArea& work) {
  Message m{std::move(text), {}};
  m.stream = testing::ImplodeBytes(m.text, work);
  return m;
}

// Message i of the corpus given at configure time (-DDORVA_CORPUS=DIR, the texts in
// DIR/messages), or of the generated ones without it.
Bytes MessageText(int i) {
  if (std::string(DORVA_CORPUS).empty()) {
    const std::string text = test_support::GenerateMessage(test_support::kMessageSeed, i);
    return Bytes(text.begin(), text.end());
  }
  char name[64];
  std::snprintf(name, sizeof name, "/messages/msg%04d.txt", i);
  return testing::ReadFileBytes(std::string(DORVA_CORPUS) + name);
}

// The texts a benchmark runs over, by its argument: 0 for all 2000 messages, 3072 for the
// messages of 3 KiB and more, 1 for the nine texts of the test vectors.
const std::vector<Message>& Corpus(std::size_t selection) {
  static std::vector<Message> all = [] {
    std::vector<Message> messages;
    auto work = ReserveCodecWorkArea();
    for (int i = 0; i < 2000; ++i) messages.push_back(Make(MessageText(i), *work));
    return messages;
  }();
  static std::vector<Message> large = [] {
    std::vector<Message> messages;
    for (const auto& m : all) {
      if (m.text.size() >= 3072) messages.push_back(m);
    }
    return messages;
  }();
  static std::vector<Message> vectors = [] {
    std::vector<Message> messages;
    auto work = ReserveCodecWorkArea();
    for (const char* name : {"empty", "one_byte", "short_en", "ru_cp866", "ru_cp866_lf",
                             "softbreaks", "text_70k", "runs", "random"}) {
      const std::string path = std::string(DORVA_VECTORS_DIR) + "/binary4096/" + name;
      messages.push_back(Make(testing::ReadFileBytes(path + ".txt"), *work));
    }
    return messages;
  }();
  if (selection == 1) return vectors;
  return selection == 0 ? all : large;
}

std::size_t TextBytes(const std::vector<Message>& messages) {
  std::size_t n = 0;
  for (const auto& m : messages) n += m.text.size();
  return n;
}

// libstorm's output block; ours goes into one buffer, emptied before each message, so its
// room stays.
std::vector<std::uint8_t> g_block(1 << 21);
Bytes g_output;

// The size of our stream of a text, made in g_output.
std::size_t OurImplodedBytes(const Bytes& text, CodecWorkArea& work) {
  g_output.clear();
  MemorySource source(text);
  MemorySink sink(g_output);
  IgnoreResult(Implode(source, sink, work, {}), "a memory sink takes everything");
  return g_output.size();
}

// The size of libstorm's stream of a text, made in g_block. libstorm refuses an empty text;
// its stream would be the four bytes of ours.
std::size_t StormImplodedBytes(const Bytes& text) {
  if (text.empty()) return 4;
  int size = static_cast<int>(g_block.size());
  SCompImplode(g_block.data(), &size, const_cast<std::uint8_t*>(text.data()),
               static_cast<int>(text.size()));
  return static_cast<std::size_t>(size);
}

void Explode(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  auto work = ReserveCodecWorkArea();
  for (auto _ : state) {
    for (const auto& m : corpus) {
      g_output.clear();
      MemorySource source(m.stream);
      MemorySink sink(g_output);
      Explode(source, sink, *work);
      benchmark::DoNotOptimize(g_output.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(corpus)));
}

void StormExplode(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& m : corpus) {
      int size = static_cast<int>(g_block.size());
      SCompExplode(g_block.data(), &size, const_cast<std::uint8_t*>(m.stream.data()),
                   static_cast<int>(m.stream.size()));
      benchmark::DoNotOptimize(size);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(corpus)));
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Ours and libstorm over the same texts in turn, pass by pass, so that both meet the same
// load; "speedup" is libstorm's CPU time over ours. The machine is shared, and this ratio
// varies far less than the two rates measured apart.
void ExplodeSpeedup(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  auto work = ReserveCodecWorkArea();
  double ours = 0;
  double storm = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    for (const auto& m : corpus) {
      g_output.clear();
      MemorySource source(m.stream);
      MemorySink sink(g_output);
      Explode(source, sink, *work);
      benchmark::DoNotOptimize(g_output.data());
    }
    const double middle = ThreadSeconds();
    for (const auto& m : corpus) {
      int size = static_cast<int>(g_block.size());
      SCompExplode(g_block.data(), &size, const_cast<std::uint8_t*>(m.stream.data()),
                   static_cast<int>(m.stream.size()));
      benchmark::DoNotOptimize(size);
    }
    ours += middle - start;
    storm += ThreadSeconds() - middle;
  }
  state.counters["speedup"] = storm / ours;
}

void Implode(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  auto work = ReserveCodecWorkArea();
  std::size_t compressed = 0;
  for (auto _ : state) {
    compressed = 0;
    for (const auto& m : corpus) {
      compressed += OurImplodedBytes(m.text, *work);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(corpus)));
  state.counters["ratio"] =
      static_cast<double>(compressed) / static_cast<double>(TextBytes(corpus));
}

void StormImplode(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  std::size_t compressed = 0;
  for (auto _ : state) {
    compressed = 0;
    for (const auto& m : corpus) {
      compressed += StormImplodedBytes(m.text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(corpus)));
  state.counters["ratio"] =
      static_cast<double>(compressed) / static_cast<double>(TextBytes(corpus));
}

// Ours and libstorm's implode over the same texts in turn, pass by pass, as ExplodeSpeedup
// does: "speedup" is libstorm's CPU time over ours, "size" our stream bytes over libstorm's,
// and each side's rate (text MB/s of CPU time) and compressed size over the text.
void ImplodeSpeedup(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  auto work = ReserveCodecWorkArea();
  double ours = 0;
  double storm = 0;
  std::size_t our_bytes = 0;
  std::size_t storm_bytes = 0;
  for (auto _ : state) {
    our_bytes = storm_bytes = 0;
    const double start = ThreadSeconds();
    for (const auto& m : corpus) {
      our_bytes += OurImplodedBytes(m.text, *work);
    }
    const double middle = ThreadSeconds();
    for (const auto& m : corpus) {
      storm_bytes += StormImplodedBytes(m.text);
    }
    ours += middle - start;
    storm += ThreadSeconds() - middle;
  }
  const double text = static_cast<double>(TextBytes(corpus));
  const double passes = static_cast<double>(state.iterations());
  state.counters["speedup"] = storm / ours;
  state.counters["size"] = static_cast<double>(our_bytes) / static_cast<double>(storm_bytes);
  state.counters["ours_MBps"] = text * passes / ours / 1e6;
  state.counters["storm_MBps"] = text * passes / storm / 1e6;
  state.counters["ours_ratio"] = static_cast<double>(our_bytes) / text;
  state.counters["storm_ratio"] = static_cast<double>(storm_bytes) / text;
}

void Memcpy(benchmark::State& state) {
  const auto& corpus = Corpus(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (const auto& m : corpus) {
      std::memcpy(g_block.data(), m.text.data(), m.text.size());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TextBytes(corpus)));
}

// Argument: the texts taken (see Corpus). libstorm picks a smaller dictionary for texts under
// 3 KiB (cheaper distances), so only the 3 KiB set compares like with like.
BENCHMARK(Explode)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StormExplode)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ExplodeSpeedup)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Implode)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StormImplode)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ImplodeSpeedup)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Arg(0)->Arg(3072)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dorva::codec

BENCHMARK_MAIN();
