#include "support/PlaybackFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

namespace testsupport {

PlaybackFolder::PlaybackFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlisca-playback-XXXXXX").string();
    if (::mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
}

PlaybackFolder::~PlaybackFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string PlaybackFolder::WriteText(const std::string& name, const std::string& text) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary);
    out << text;
    return file;
}

std::string PlaybackFolder::Write(const std::string& name, const PlaybackContent& c) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    const std::string& e = c.lineEnd;
    for (const auto& line : c.extraLines) out << line << e;
    auto a = [&] {
        if (c.gainA) out << "[ACALIBRATIONFACTOR]" << e << *c.gainA << e;
    };
    auto b = [&] {
        if (c.offsetB) out << "[BCALIBRATIONFACTOR]" << e << *c.offsetB << e;
    };
    if (c.offsetFirst) {
        b();
        a();
    } else {
        a();
        b();
    }
    if (c.samplingMHz) out << "[SAMPLINGFREQUENCY]" << e << *c.samplingMHz << e;
    if (c.samples) {
        out << "[SAMPLES]" << e;
        for (size_t i = 0; i < c.samples->size(); ++i) out << i * 1e-12 << "," << (*c.samples)[i] << e;
    }
    return WriteText(name, out.str());
}

}  // namespace testsupport
