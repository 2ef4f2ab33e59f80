// The hot loops of both programs, each over a whole sample image per
// iteration: the monochrome line decoder with the cell reduction, the 8-bit
// row decoder (on each of bench/run's 256-colour images and on its
// true-colour plasma), the row encoder, the ditherer in modes N and E, and
// the advisor's histogram, plain and fast, and true colour's luminances.
// Beside the ditherer's times, the rows its fast form sent the plain way;
// beside the decoder's, the encoder's and the luminances', as the label, the
// form the programs run on this processor. Each form of those three steps
// that this processor runs is timed on its own too (BM_*In/.../form).
//
//   hot_loops [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// Rates are given in bytes per second of decoded rows (decoders), of rows
// handed to the encoder (encoder), and in pixels per second (ditherer) or
// cells per second (histogram, luminances).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "advisor/cell_histogram.h"
#include "converter/ditherer_fast.h"
#include "converter/gamma_ramp.h"
#include "converter/tone_tables.h"
#include "pcx/colour_lines.h"
#include "pcx/fast/luminances.h"
#include "pcx/fast/processor_forms.h"
#include "pcx/fast/row_codec_fast.h"
#include "pcx/pcx_header.h"
#include "platform/file_streams.h"
#include "platform/image_files.h"
#include "sample_images.h"
#include "sample_pcx_writer.h"
#include "steps/fast_paths.h"
#include "steps/row_steps.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::uint8_t>>;

// A sample file written once into the temporary directory and kept open;
// the stream starts over at its first row for every pass.
struct SampleFile {
  std::string path;
  platform::File file;
  pcx::PcxHeader header{};
  pcx::ImageSize size{};
  std::int64_t imageEnd = -1;  // where the rows end: the palette block of a colour image
  pcx::PaletteBlock palette{};

  void open() {
    file = platform::openFile(path.c_str(), "rb");
    if (!file) std::fprintf(stderr, "hot_loops: can't read %s\n", path.c_str());
    header = platform::readPcxHeader(file.get());
    size = pcx::pcxImageSize(header);
  }
  void rewind(platform::InputStream& in) { in.reset(file.get(), imageEnd); }
};

// The sample files written so far, removed at the end.
std::vector<fs::path>& writtenFiles() {
  static std::vector<fs::path> paths;
  return paths;
}

std::string scratchPath(const std::string& name) {
  const fs::path path =
      fs::temp_directory_path() / ("tonari-hot-loops-" + std::to_string(::getpid()) + "-" + name);
  writtenFiles().push_back(path);
  return path.string();
}

// A sample file that write(path) puts at a scratch path, opened.
template <typename Write>
SampleFile writtenSample(const std::string& name, Write write) {
  SampleFile s;
  s.path = scratchPath(name);
  write(s.path);
  s.open();
  return s;
}

// The 600-dpi letter page that bench/run uses as its main input.
SampleFile& page600() {
  static SampleFile sample = writtenSample("page600.pcx", [](const std::string& path) {
    sample::writeMonoPcx(path, sample::drawSamplePage(5100, 6600, 600), 600);
  });
  return sample;
}

SampleFile indexedSample(const std::string& name, const sample::IndexedImage& image) {
  SampleFile s =
      writtenSample(name, [&](const std::string& path) { sample::writeIndexedPcx(path, image, 300); });
  platform::readPaletteBlock(s.file.get(), s.palette, s.imageEnd);
  return s;
}

// The 256-colour images of bench/run: the sample image at 1024 x 768 and at
// 4000 x 3000 (smooth), the noisy plasma and the gradient.
enum class Colour { sample1024, smooth4000, plasma4000, gradient4000 };

SampleFile& colourImage(Colour which) {
  static SampleFile images[] = {
      indexedSample("colour1024.pcx", sample::drawSampleColourImage(1024, 768)),
      indexedSample("smooth4000.pcx", sample::drawSampleColourImage(4000, 3000)),
      indexedSample("plasma4000.pcx", sample::drawPlasmaImage(4000, 3000, 7)),
      indexedSample("gradient4000.pcx", sample::drawGradientImage(4000, 3000)),
  };
  return images[static_cast<std::size_t>(which)];
}

SampleFile& colour1024() { return colourImage(Colour::sample1024); }

// Every cell row of the page, decoded once: the direct pass's output rows
// and the automatic pass's source rows.
const Rows& pageCellRows() {
  static const Rows rows = [] {
    SampleFile& page = page600();
    platform::InputStream in;
    const pcx::ScanLines scan = pcx::makeScanLines(page.header);
    pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
    const pcx::ImageSize cells = pcx::reducedSize(page.size);
    page.rewind(in);
    Rows all(cells.height, std::vector<std::uint8_t>(cells.width));
    for (auto& row : all) pcx::readCellRow(in, scan, scratch, row);
    return all;
  }();
  return rows;
}

// Every row of a colour image's palette indices.
Rows decodedRows(SampleFile& image) {
  auto in = std::make_unique<platform::InputStream>();
  image.rewind(*in);
  Rows all(image.size.height,
           std::vector<std::uint8_t>(pcx::rowPlaneBytes(image.header) + pcx::kByteRowSlack));
  for (auto& row : all) pcx::decodeByteRow(*in, std::span(row).first(pcx::rowPlaneBytes(image.header)));
  for (auto& row : all) row.resize(image.size.width);
  return all;
}

const Rows& colourRows() {
  static const Rows rows = decodedRows(colour1024());
  return rows;
}

const Rows& plasmaRows() {
  static const Rows rows = decodedRows(colourImage(Colour::plasma4000));
  return rows;
}

void BM_ReadCellRow(benchmark::State& state) {
  SampleFile& page = page600();
  auto in = std::make_unique<platform::InputStream>();
  const pcx::ScanLines scan = pcx::makeScanLines(page.header);
  pcx::CellRowScratch scratch = pcx::makeCellRowScratch(scan);
  const pcx::ImageSize cells = pcx::reducedSize(page.size);
  std::vector<std::uint8_t> cellRow(cells.width);
  for (auto _ : state) {
    page.rewind(*in);
    for (unsigned r = 0; r < cells.height; ++r) {
      pcx::readCellRow(*in, scan, scratch, cellRow);
      benchmark::DoNotOptimize(cellRow.data());
    }
  }
  const auto lineBytes = static_cast<std::int64_t>(scan.lineBytes) * 6 * cells.height;
  state.SetBytesProcessed(state.iterations() * lineBytes);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 36.0 * cells.width * cells.height,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCellRow)->Unit(benchmark::kMillisecond);

// The form a step of the programs runs, as its benchmarks' label.
std::string formLabel(pcx::Form form) { return pcx::kFastPaths ? pcx::formName(form) : "plain"; }

// Decodes every row of the image, rows of length bytes, once per iteration,
// with the decoder the programs run or the one given.
void decodeEveryRow(benchmark::State& state, SampleFile& image, std::size_t length,
                    pcx::fast::ByteRowDecoder decode = pcx::decodeByteRow) {
  auto in = std::make_unique<platform::InputStream>();
  std::vector<std::uint8_t> storage(length + pcx::kByteRowSlack);
  const auto row = std::span(storage).first(length);
  for (auto _ : state) {
    image.rewind(*in);
    for (unsigned r = 0; r < image.size.height; ++r) {
      decode(*in, row);
      benchmark::DoNotOptimize(row.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size() * image.size.height));
  if (decode == pcx::decodeByteRow) state.SetLabel(formLabel(pcx::fast::byteRowDecoderChosen().form));
}

void BM_DecodeByteRow(benchmark::State& state, Colour which) {
  SampleFile& image = colourImage(which);
  decodeEveryRow(state, image, pcx::rowPlaneBytes(image.header));
}
BENCHMARK_CAPTURE(BM_DecodeByteRow, sample1024, Colour::sample1024)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeByteRow, smooth4000, Colour::smooth4000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeByteRow, plasma4000, Colour::plasma4000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeByteRow, gradient4000, Colour::gradient4000)->Unit(benchmark::kMillisecond);

// The plasma again in true colour: rows of three planes, each coded as one
// line three times as long.
SampleFile& trueColourPlasma() {
  static SampleFile image = writtenSample("plasma4000-true.pcx", [](const std::string& path) {
    sample::writeTrueColourPcx(path, sample::drawPlasmaImage(4000, 3000, 7), 300);
  });
  return image;
}

void BM_DecodeByteRow_TrueColourPlasma(benchmark::State& state) {
  decodeEveryRow(state, trueColourPlasma(), pcx::makeColourLines(trueColourPlasma().header).lineBytes());
}
BENCHMARK(BM_DecodeByteRow_TrueColourPlasma)->Unit(benchmark::kMillisecond);

// The true-colour plasma's luminances, row by row, from its decoded lines.
void luminancesOfEveryRow(benchmark::State& state, pcx::Luminances luminances = pcx::trueColourLuminances) {
  SampleFile& image = trueColourPlasma();
  const pcx::ColourLines lines = pcx::makeColourLines(image.header);
  static const Rows decoded = [&] {
    auto in = std::make_unique<platform::InputStream>();
    image.rewind(*in);
    Rows all(image.size.height, std::vector<std::uint8_t>(lines.lineBytes() + pcx::kByteRowSlack));
    for (auto& line : all) pcx::decodeByteRow(*in, std::span(line).first(lines.lineBytes()));
    return all;
  }();
  std::vector<std::int16_t> tones(lines.width);
  for (auto _ : state) {
    for (const auto& line : decoded) {
      luminances(pcx::trueColourPlanes(lines, std::span(line).first(lines.lineBytes())), tones);
      benchmark::DoNotOptimize(tones.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.width * decoded.size()));
  if (luminances == pcx::trueColourLuminances) state.SetLabel(pcx::formName(pcx::luminancesChosen().form));
}
void BM_Luminances_TrueColourPlasma(benchmark::State& state) { luminancesOfEveryRow(state); }
BENCHMARK(BM_Luminances_TrueColourPlasma)->Unit(benchmark::kMillisecond);

// Encodes rows into an output stream over the null device, with the
// encoder the programs run or the one given.
void encodeAll(benchmark::State& state, const Rows& rows, pcx::fast::RowEncoder encode = pcx::encodeRow) {
  platform::File sink = platform::openFile("/dev/null", "wb");
  auto out = std::make_unique<platform::OutputStream>();
  std::int64_t bytes = 0;
  for (const auto& row : rows) bytes += static_cast<std::int64_t>(row.size());
  for (auto _ : state) {
    out->reset(sink.get());
    for (const auto& row : rows) encode(*out, row);
    out->flush();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  if (encode == pcx::encodeRow) state.SetLabel(formLabel(pcx::fast::rowEncoderChosen().form));
}

void BM_EncodeRow_CellLevels(benchmark::State& state) { encodeAll(state, pageCellRows()); }
BENCHMARK(BM_EncodeRow_CellLevels)->Unit(benchmark::kMillisecond);

// Rows dithered onto 64 grays, as a dithered pass hands them to the encoder.
Rows ditheredRows(const Rows& source, const converter::ToneTable& tones) {
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(converter::GrayMode::N));
  converter::Ditherer ditherer(source.front().size(), tones, levels, converter::GrayMode::N);
  Rows out(source.size(), std::vector<std::uint8_t>(source.front().size()));
  for (std::size_t r = 0; r < source.size(); ++r) ditherer.row(source[r], out[r]);
  return out;
}

// The automatic pass's output: the page's cell levels dithered onto 64 grays,
// long runs of white and short ones in the halftones.
void BM_EncodeRow_Dithered(benchmark::State& state) {
  static const Rows dithered =
      ditheredRows(pageCellRows(), converter::buildCellTones(converter::buildGammaRamp(1.0f)));
  encodeAll(state, dithered);
}
BENCHMARK(BM_EncodeRow_Dithered)->Unit(benchmark::kMillisecond);

// The 256-colour pass's output: mostly runs of one or two.
void BM_EncodeRow_DitheredColour(benchmark::State& state) {
  static const Rows dithered =
      ditheredRows(colourRows(), converter::buildLuminanceTones(colour1024().palette));
  encodeAll(state, dithered);
}
BENCHMARK(BM_EncodeRow_DitheredColour)->Unit(benchmark::kMillisecond);

// The plasma's rows dithered: short runs and lone values.
const Rows& ditheredPlasma() {
  static const Rows dithered =
      ditheredRows(plasmaRows(), converter::buildLuminanceTones(colourImage(Colour::plasma4000).palette));
  return dithered;
}
void BM_EncodeRow_DitheredPlasma(benchmark::State& state) { encodeAll(state, ditheredPlasma()); }
BENCHMARK(BM_EncodeRow_DitheredPlasma)->Unit(benchmark::kMillisecond);

// Dithers every row, one at a time (Ditherer::row) or two at a time
// (Ditherer::rows, as the dithered passes do), with the fast ditherer's
// build for the given processor level (by default the highest this one
// has, as the programs run).
enum class RowsAtOnce { one, two };

void ditherAll(benchmark::State& state, const Rows& rows, const converter::ToneTable& tones,
               converter::GrayMode mode, RowsAtOnce atOnce = RowsAtOnce::two,
               converter::ProcessorLevel level = converter::ProcessorLevel::highest) {
  const auto levels = converter::buildLevelTable(converter::buildGrayPalette(mode));
  const std::size_t width = rows.front().size();
  std::vector<std::uint8_t> output(width), outputBelow(width);
  std::size_t sentPlain = 0;
  for (auto _ : state) {
    converter::Ditherer ditherer(width, tones, levels, mode);
    if (!ditherer.ditherAt(level)) {
      state.SkipWithError("this processor does not run that level");
      break;
    }
    std::size_t r = 0;
    if (atOnce == RowsAtOnce::two) {
      for (; r + 1 < rows.size(); r += 2) {
        ditherer.rows(rows[r], rows[r + 1], output, outputBelow);
        benchmark::DoNotOptimize(output.data());
        benchmark::DoNotOptimize(outputBelow.data());
      }
    }
    for (; r < rows.size(); ++r) {
      ditherer.row(rows[r], output);
      benchmark::DoNotOptimize(output.data());
    }
    sentPlain += ditherer.rowsSentPlain();
  }
  // Rows the fast ditherer sent the plain way, in all iterations: a time
  // is the fast ditherer's only when this is 0.
  state.counters["plain rows"] = static_cast<double>(sentPlain);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width * rows.size()));
}

// The 256-colour pass: luminance tones with contrast 8.
void BM_DitherRow_Colour(benchmark::State& state, converter::GrayMode mode) {
  auto tones = converter::buildLuminanceTones(colour1024().palette);
  converter::stretchContrast(tones, 8);
  ditherAll(state, colourRows(), tones, mode);
}
BENCHMARK_CAPTURE(BM_DitherRow_Colour, N, converter::GrayMode::N)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DitherRow_Colour, E, converter::GrayMode::E)->Unit(benchmark::kMillisecond);

// The plasma with the baseline build and with the highest this processor
// has, side by side.
void BM_DitherRow_Plasma(benchmark::State& state, converter::ProcessorLevel level) {
  auto tones = converter::buildLuminanceTones(colourImage(Colour::plasma4000).palette);
  converter::stretchContrast(tones, 8);
  ditherAll(state, plasmaRows(), tones, converter::GrayMode::E, RowsAtOnce::two, level);
}
BENCHMARK_CAPTURE(BM_DitherRow_Plasma, highest, converter::ProcessorLevel::highest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DitherRow_Plasma, baseline, converter::ProcessorLevel::baseline)
    ->Unit(benchmark::kMillisecond);

// The automatic pass with neutral settings: the page's cell levels, mode N.
void BM_DitherRow_CellLevels(benchmark::State& state) {
  const auto tones = converter::buildCellTones(converter::buildGammaRamp(1.0f));
  ditherAll(state, pageCellRows(), tones, converter::GrayMode::N);
}
BENCHMARK(BM_DitherRow_CellLevels)->Unit(benchmark::kMillisecond);

// The same one row at a time, for comparison.
void BM_DitherRow_CellLevelsOneAtATime(benchmark::State& state) {
  const auto tones = converter::buildCellTones(converter::buildGammaRamp(1.0f));
  ditherAll(state, pageCellRows(), tones, converter::GrayMode::N, RowsAtOnce::one);
}
BENCHMARK(BM_DitherRow_CellLevelsOneAtATime)->Unit(benchmark::kMillisecond);

// The advisor's histogram of the page's cell levels, row by row: the plain
// form beside the fast one, whose reason this is (on the 600-dpi page the
// plain form took 1.67 ms, the fast one 0.38 ms).
template <void (*kAddRow)(std::span<const std::uint8_t>, pcx::Histogram&)>
void BM_Histogram(benchmark::State& state) {
  const Rows& rows = pageCellRows();
  for (auto _ : state) {
    pcx::Histogram histogram{};
    for (const std::vector<std::uint8_t>& row : rows) kAddRow(row, histogram);
    benchmark::DoNotOptimize(histogram.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size() * rows.front().size()));
}
BENCHMARK(BM_Histogram<advisor::addRowToHistogramPlain>)
    ->Name("BM_Histogram_Plain")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Histogram<advisor::fast::addRowToHistogram>)
    ->Name("BM_Histogram_Fast")
    ->Unit(benchmark::kMillisecond);

// Each form of the 8-bit decoder, the encoder and the luminances that this
// processor runs, side by side on the inputs where they differ most, named
// by form (the programs run the last of each).
void registerEveryForm() {
  for (const auto& form : pcx::fast::byteRowDecoderForms()) {
    if (!pcx::processorRuns(form.form)) continue;
    const std::string name = std::string("/") + pcx::formName(form.form);
    for (const Colour which : {Colour::smooth4000, Colour::plasma4000})
      benchmark::RegisterBenchmark(
          ("BM_DecodeByteRowIn/" + std::string(which == Colour::smooth4000 ? "smooth4000" : "plasma4000") +
           name)
              .c_str(),
          [which, entry = form.entry](benchmark::State& state) {
            SampleFile& image = colourImage(which);
            decodeEveryRow(state, image, pcx::rowPlaneBytes(image.header), entry);
          })
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("BM_DecodeByteRowIn/plasma4000-true" + name).c_str(),
        [entry = form.entry](benchmark::State& state) {
          decodeEveryRow(
              state, trueColourPlasma(), pcx::makeColourLines(trueColourPlasma().header).lineBytes(), entry);
        })
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& form : pcx::fast::rowEncoderForms()) {
    if (!pcx::processorRuns(form.form)) continue;
    benchmark::RegisterBenchmark(
        (std::string("BM_EncodeRowIn/DitheredPlasma/") + pcx::formName(form.form)).c_str(),
        [entry = form.entry](benchmark::State& state) { encodeAll(state, ditheredPlasma(), entry); })
        ->Unit(benchmark::kMillisecond);
  }
  for (const auto& form : pcx::luminancesForms()) {
    if (!pcx::processorRuns(form.form)) continue;
    benchmark::RegisterBenchmark(
        (std::string("BM_LuminancesIn/TrueColourPlasma/") + pcx::formName(form.form)).c_str(),
        [entry = form.entry](benchmark::State& state) { luminancesOfEveryRow(state, entry); })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerEveryForm();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  for (const fs::path& path : writtenFiles()) fs::remove(path, ignored);
  return 0;
}
