// The memo box at the sizes of the window's boxes: its start-up, and a 10 MB GB2312 text of
// ordinary line lengths loaded (setBytes), converted (the window's ConvertMemo with the
// compiled-in tables) into a second box and shown (the first screen of both painted into an image), the
// conversion command alone beside one walk over the same bytes; and
// a 50 MB line without a line break given, painted, walked to its end and typed into; and the
// undo history's memory besides the text (its own count and the heap measured), for a 64 MB
// text loaded and undone, typing, a million separate steps and ten 10 MB texts loaded; and a
// 30 MB UTF-8 file loaded as characters, and a conversion of it as the window's press runs it.
// Runs offscreen: bench_memo [benchmark options].
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryFile>
#include <cstdio>
#include <random>
#include <string>

#include "conversion/block_store.h"
#include "conversion/commands.h"
#include "conversion/line_convert.h"
#include "conversion/tables.h"
#include "ui/memo_box.h"
#include "ui/memo_convert.h"
#include "ui/memo_model.h"
#include "ui/source_file.h"

namespace {

using gbbig::Code;
using gbbig::ui::MemoBox;
using gbbig::ui::MemoModel;

class NoMessages : public gbbig::MessageSink {
 public:
  void ShowMessage(std::string_view) override {}
};

// The GB2312 to Big5 conversion of the window's command (a box's text, run by run) with the
// compiled-in tables loaded.
struct Command {
  Command() { gbbig::LoadTables(gbbig::EmbeddedBlocks(), messages, tables); }
  ~Command() { gbbig::ReleaseTables(gbbig::EmbeddedBlocks(), tables); }
  void GbToBig(const MemoModel& input, gbbig::Text& output) {
    gbbig::ui::UnfitCharacters unfit;
    gbbig::ui::ConvertMemo(input, gbbig::Direction::GbToBig,
                           gbbig::TableFor(tables, gbbig::Direction::GbToBig), false, output,
                           unfit);
  }
  NoMessages messages;
  gbbig::LoadedTables tables;
};

// About 10 MB: lines of 20-40 GB2312 characters with some ASCII between, CR LF after each.
const std::string& TenMegabytes() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string s;
    s.reserve(10'500'000);
    while (s.size() < 10'000'000) {
      const int chars = 20 + static_cast<int>(random() % 21);
      for (int i = 0; i < chars; ++i) {
        if (random() % 8 == 0) {
          s.push_back(static_cast<char>('a' + random() % 26));
        } else {
          s.push_back(static_cast<char>(0xB0 + random() % 40));
          s.push_back(static_cast<char>(0xA1 + random() % 94));
        }
      }
      s += "\r\n";
    }
    return s;
  }();
  return text;
}

void Paint(MemoBox& box, QImage& image) {
  image.fill(Qt::white);
  box.render(&image);
}

void BM_MemoStartUp(benchmark::State& state) {
  QImage image(214, 142, QImage::Format_RGB32);
  for (auto _ : state) {
    MemoBox box;
    box.resize(214, 142);
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_MemoStartUp)->Unit(benchmark::kMillisecond);

void BM_SetBytes10MB(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  for (auto _ : state) {
    std::string bytes = TenMegabytes();  // the loader hands over a string of its own
    box.setBytes(std::move(bytes));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TenMegabytes().size()));
}
BENCHMARK(BM_SetBytes10MB)->Unit(benchmark::kMillisecond);

// The window's two boxes at their sizes, the output box read-only, and their first screens
// painted into an image.
struct WindowBoxes {
  WindowBoxes() {
    source.resize(212, 149);
    output.resize(214, 142);
    output.setReadOnly(true);
  }
  void Show() {
    Paint(source, image);
    Paint(output, image);
    benchmark::DoNotOptimize(image.bits());
  }
  MemoBox source, output;
  QImage image{214, 149, QImage::Format_RGB32};
};

void BM_LoadConvertShow10MB(benchmark::State& state) {
  Command command;
  WindowBoxes boxes;
  MemoBox& source = boxes.source;
  MemoBox& output = boxes.output;
  for (auto _ : state) {
    std::string bytes = TenMegabytes();
    source.setBytes(std::move(bytes));
    source.setViewCode(Code::Gb2312);
    gbbig::Text converted;
    command.GbToBig(source.model(), converted);
    output.setViewCode(Code::Big5);
    output.setBytes(converted.Whole());
    boxes.Show();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TenMegabytes().size()));
}
BENCHMARK(BM_LoadConvertShow10MB)->Unit(benchmark::kMillisecond);

// The window's conversion command alone on the 10 MB text, as the input box holds it (its row
// index built), into a fresh output as the window's is; and one walk of the line converter
// over the same bytes into a buffer that already exists, for scale: the command's goal is
// within 1.5 times the walk.
void BM_ConvertCommand10MB(benchmark::State& state) {
  Command command;
  MemoModel input;
  input.setBytes(TenMegabytes());
  for (auto _ : state) {
    gbbig::Text converted;
    command.GbToBig(input, converted);
    benchmark::DoNotOptimize(converted.Whole().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TenMegabytes().size()));
}
BENCHMARK(BM_ConvertCommand10MB)->Unit(benchmark::kMillisecond);

void BM_OneWalk10MB(benchmark::State& state) {
  const std::string& text = TenMegabytes();
  std::string out(text.size(), '\0');
  const auto* table = gbbig::EmbeddedBlock(gbbig::TableBlock(gbbig::Direction::GbToBig)).data;
  for (auto _ : state) {
    gbbig::LineConvert(gbbig::Direction::GbToBig, table,
                       reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                       reinterpret_cast<std::uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OneWalk10MB)->Unit(benchmark::kMillisecond);

// A key typed in the middle of a 10 MB text (the text already being edited).  A conversion
// between two keys adds one copy of the text (about 2 ms for 10 MB) to the next key.
void BM_KeystrokeIn10MB(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  box.setBytes(TenMegabytes());
  box.setSelection(TenMegabytes().size() / 2, TenMegabytes().size() / 2);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&box, &press);
  for (auto _ : state) {
    QApplication::sendEvent(&box, &press);
  }
}
BENCHMARK(BM_KeystrokeIn10MB)->Unit(benchmark::kMillisecond);

void BM_FirstPaintOf10MB(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  box.setBytes(TenMegabytes());
  QImage image(212, 149, QImage::Format_RGB32);
  for (auto _ : state) {
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_FirstPaintOf10MB)->Unit(benchmark::kMillisecond);

// 50 MB of GB2312 characters with no line break.
const std::string& FiftyMegabyteLine() {
  static const std::string line = [] {
    std::string s = "\xBA\xBA\xD7\xD6";
    while (s.size() < (std::size_t{50} << 20)) s += s;
    s.resize(std::size_t{50} << 20);
    return s;
  }();
  return line;
}

void Key(MemoBox& box, Qt::Key key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(&box, &press);
}

// setBytes and the first screen painted.
void BM_LongLineSetBytesAndPaint(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  QImage image(212, 149, QImage::Format_RGB32);
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = FiftyMegabyteLine();
    state.ResumeTiming();
    box.setBytes(std::move(bytes));
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LongLineSetBytesAndPaint)->Unit(benchmark::kMillisecond);

// The first End key on a freshly given line (the one walk of the whole line) and its paint.
void BM_LongLineFirstEnd(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  QImage image(212, 149, QImage::Format_RGB32);
  for (auto _ : state) {
    state.PauseTiming();
    box.setBytes(FiftyMegabyteLine());
    Paint(box, image);
    state.ResumeTiming();
    Key(box, Qt::Key_End);
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LongLineFirstEnd)->Unit(benchmark::kMillisecond);

// A key typed at the end of the line, then a paint; and Home, End with a paint each.
void BM_LongLineKeystrokeAtEnd(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  box.setBytes(FiftyMegabyteLine());
  Key(box, Qt::Key_End);
  Key(box, Qt::Key_A, QStringLiteral("a"));
  QImage image(212, 149, QImage::Format_RGB32);
  for (auto _ : state) {
    Key(box, Qt::Key_A, QStringLiteral("a"));
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LongLineKeystrokeAtEnd)->Unit(benchmark::kMillisecond);

void BM_LongLineHomeEnd(benchmark::State& state) {
  MemoBox box;
  box.resize(212, 149);
  box.setBytes(FiftyMegabyteLine());
  Key(box, Qt::Key_End);
  QImage image(212, 149, QImage::Format_RGB32);
  for (auto _ : state) {
    Key(box, Qt::Key_Home);
    Paint(box, image);
    Key(box, Qt::Key_End);
    Paint(box, image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_LongLineHomeEnd)->Unit(benchmark::kMillisecond);

// The 10 MB GB2312 text's characters, three times, as UTF-8: about 30 MB.
const QByteArray& ThirtyMegabytesOfUtf8() {
  static const QByteArray utf8 = [] {
    MemoModel m;
    m.setBytes(TenMegabytes());
    const QByteArray once = m.shownRange(0, m.size()).remove(QChar(u'\uFFFD')).toUtf8();
    return once + once + once;
  }();
  return utf8;
}

// A 30 MB UTF-8 file loaded into the input box as characters: read, identified, decoded and
// kept as characters.
void BM_LoadUtf8File30MB(benchmark::State& state) {
  const QByteArray& utf8 = ThirtyMegabytesOfUtf8();
  QTemporaryFile file;
  if (!file.open() || file.write(utf8) != utf8.size() || !file.flush()) {
    state.SkipWithError("cannot write the file");
    return;
  }
  MemoBox box;
  box.resize(212, 149);
  for (auto _ : state) {
    const gbbig::ui::Loaded loaded = gbbig::ui::LoadSourceFile(box, file.fileName());
    if (loaded != gbbig::ui::Loaded::Characters) state.SkipWithError("not loaded as characters");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_LoadUtf8File30MB)->Unit(benchmark::kMillisecond);

// A press of GB2312--->Big on the 30 MB of characters held as characters: each written into
// the codes (ui/memo_convert.h), the output put into the output box, both boxes painted.
void BM_PressOnCharacters30MB(benchmark::State& state) {
  Command command;
  WindowBoxes boxes;
  const QByteArray& utf8 = ThirtyMegabytesOfUtf8();
  boxes.source.setCharacters(QString::fromUtf8(utf8));
  for (auto _ : state) {
    gbbig::Text converted;
    command.GbToBig(boxes.source.model(), converted);
    boxes.output.setViewCode(Code::Big5);
    boxes.output.setBytes(converted.Whole());
    boxes.Show();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(BM_PressOnCharacters30MB)->Unit(benchmark::kMillisecond);

// ---- the undo history's memory besides the text

// Bytes the heap holds in use, small and mapped blocks.
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

constexpr double kMiB = 1 << 20;

// Reports the history's own count and the heap it takes (in use now, less the heap before the
// model existed and the text itself), in MiB (the limit is 64 MiB).
void Report(benchmark::State& state, const MemoModel& m, double heapBefore) {
  state.counters["history_MiB"] = static_cast<double>(m.historyBytes()) / kMiB;
  state.counters["heap_besides_text_MiB"] =
      (HeapInUse() - heapBefore - static_cast<double>(m.bytes().capacity())) / kMiB;
  state.counters["steps"] = static_cast<double>(m.undoSteps());
}

// A 64 MB text loaded into an empty box is one step that keeps nothing; undone, the step keeps
// the text for redo while the box is empty.
void BM_History64MBLoadedThenUndone(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes(64'000'000, 'a');
    const double before = HeapInUse() - static_cast<double>(bytes.capacity());
    MemoModel m;
    state.ResumeTiming();
    m.setBytes(std::move(bytes));
    state.PauseTiming();
    state.counters["loaded_history_MiB"] = static_cast<double>(m.historyBytes()) / kMiB;
    state.ResumeTiming();
    const bool undone = m.undo();
    state.PauseTiming();
    state.counters["undone"] = undone;
    Report(state, m, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_History64MBLoadedThenUndone)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hundred thousand keys typed one after another into a 10 MB text: one step.
void BM_HistoryTyping100kKeys(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& text = TenMegabytes();
    const double before = HeapInUse();
    MemoModel m;
    m.setBytes(text);
    m.setHistoryEnabled(false);  // the load itself is not what is measured
    m.setHistoryEnabled(true);
    m.moveCaret(m.size(), false);
    const QString key = QStringLiteral("\u5B57");
    state.ResumeTiming();
    for (int i = 0; i < 100'000; ++i) m.insertCharacters(key, true);
    state.PauseTiming();
    Report(state, m, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryTyping100kKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million steps that cannot join (a key, a Backspace, a key, ...): the oldest are dropped at
// the limit.
void BM_HistoryMillionSteps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const double before = HeapInUse();
    MemoModel m;
    const QString key = QStringLiteral("x");
    state.ResumeTiming();
    for (int i = 0; i < 500'000; ++i) {
      m.insertCharacters(key, true);
      m.eraseUnit(false);
    }
    state.PauseTiming();
    Report(state, m, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryMillionSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ten different 10 MB texts loaded one after another: the history keeps the last six.
void BM_HistoryTenLoadsOf10MB(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TenMegabytes();
    const double before = HeapInUse();
    MemoModel m;
    for (char c = 'a'; c < 'a' + 10; ++c) {
      std::string bytes = TenMegabytes();
      bytes[0] = c;
      state.ResumeTiming();
      m.setBytes(std::move(bytes));
      state.PauseTiming();
    }
    Report(state, m, before);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HistoryTenLoadsOf10MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  {
    // The first box of the process pays for the font set-up: reported once, cold.
    QElapsedTimer timer;
    timer.start();
    MemoBox box;
    box.resize(214, 142);
    box.setBytes("\xC4\xE3\xBA\xC3\r\n");
    QImage image(214, 142, QImage::Format_RGB32);
    box.render(&image);
    std::printf("cold start-up of a MemoBox (construct, first paint): %.2f ms\n",
                static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
