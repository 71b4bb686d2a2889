// Board manager: a record of volts from a 16384-sample playback file, and the
// QAM de-embedding of one stream.
#include "scope/board/ConnectionManager.h"
#include "support/PlaybackFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>
#include <string>
#include <vector>

namespace {

// The 16384-sample playback file of both benchmarks below.
std::string WritePlaybackRecord(const testsupport::PlaybackFolder& folder) {
    // The sine advances 0.01 rad a sample, so one cycle takes about 628 samples and the record
    // holds about 26 of them, all within 0.3 V of zero. The length 16384 is repeated as a literal
    // in both SetItemsProcessed calls and has to change with them.
    testsupport::PlaybackContent content;
    content.samplingMHz = 100.0;
    content.samples = std::vector<double>(16384);
    for (size_t i = 0; i < content.samples->size(); ++i) (*content.samples)[i] = 0.3 * std::sin(0.01 * i);
    return folder.Write("record.txt", content);
}

}  // namespace

static void GetDataFromPlayback(benchmark::State& state) {
    testsupport::PlaybackFolder folder;
    const std::vector<std::string> files = {WritePlaybackRecord(folder)};

    ConnectionManager m;
    QXDSO::ConnectionParams p;
    p.playback = true;
    p.connectionType = 1;
    // The whole parameter struct is assigned before the first GetData, so playback is already
    // selected when the timed loop starts.
    m.Params() = p;
    // The vectors live outside the loop, so storage they hold after one call is still there for
    // the next.
    std::vector<double> eye, phase, volts, q0, q1, q2, q3;
    bool flag = false;
    E_TIA_GAIN_MODE mode = TIA_GAIN_HIGH;
    for (auto _ : state) {
        const bool ok = m.GetData(0, {}, eye, phase, volts, q0, q1, q2, q3, 32, false, 0, files, 127, 10, 100, false,
                                  flag, NRZ, 1 << 30, false, 0, false, 1, false, false, false, -3, mode, 1310,
                                  TIA_GAIN_CAL_TWO_LEVELS, -12, 19.3);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(volts.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(GetDataFromPlayback)->Unit(benchmark::kMillisecond);

// The reference of GetDataFromPlayback: the same file read in one block and
// the second field of every line after "[SAMPLES]" parsed with std::from_chars.
static void PlaybackReference_BlockReadFromChars(benchmark::State& state) {
    testsupport::PlaybackFolder folder;
    const std::string path = WritePlaybackRecord(folder);
    std::vector<double> values;
    for (auto _ : state) {
        // Opening at the end makes tellg return the file size, and seekg(0) then goes back for the
        // read. Binary mode keeps that size equal to the number of bytes read, with no newline
        // translation.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        std::string text(static_cast<size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(&text[0], static_cast<std::streamsize>(text.size()));
        // clear keeps the capacity, so only the first pass pays for growing the vector.
        values.clear();
        const char* p = text.data();
        const char* end = p + text.size();
        const std::string_view header = "[SAMPLES]";
        const char* found = std::search(p, end, header.begin(), header.end());
        // Without the header p becomes end, the loop below is skipped and values stays empty.
        p = found == end ? end : found + header.size();
        while (p < end) {
            const char* line = p;
            const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            // A last line without a newline ends at the end of the text. p then becomes end + 1,
            // which still addresses just past the string's terminating zero and stops the loop.
            if (eol == nullptr) eol = end;
            p = eol + 1;
            // The search stops at eol, so a line without a comma, such as the rest of the header
            // line, is skipped and cannot borrow a comma from the next one.
            const char* comma = static_cast<const char*>(std::memchr(line, ',', static_cast<size_t>(eol - line)));
            if (comma == nullptr) continue;
            double v = 0;
            // Parsing stops at the first character that is not part of the number, so "7,0.25\r"
            // gives 0.25. If no number follows the comma, v stays 0 and is still stored.
            std::from_chars(comma + 1, eol, v);
            values.push_back(v);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16384);
}
BENCHMARK(PlaybackReference_BlockReadFromChars)->Unit(benchmark::kMillisecond);

static void DeembedCma(benchmark::State& state) {
    ConnectionManager m;
    const int recordLength = static_cast<int>(state.range(0));
    m.EnableCmaDeembedding(true, true);
    // The configured record length is the same value that sizes the stream below, so the two stay
    // equal for both Arg sizes.
    m.ConfigureCmaDeembedding(127, 53.125, recordLength);
    std::vector<double> stream(static_cast<size_t>(recordLength));
    // 7919 mod 127 is 45, so the index steps by 45 modulo the prime 127: 0, 45, 90, 8 and so on.
    // Each run of 127 samples visits every residue once, giving 64 high and 63 low values, and
    // then repeats.
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = (i * 7919 % 127) < 64 ? 0.25 : -0.25;
    for (auto _ : state) {
        // DeembedCma gets a fresh copy, so every pass starts from the same stream; the copy is
        // part of the measured time.
        std::vector<double> s = stream;
        benchmark::DoNotOptimize(m.DeembedCma(s));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(DeembedCma)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
