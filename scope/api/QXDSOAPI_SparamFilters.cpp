// Time-domain filters from S-parameters: the Touchstone reader and the
// impulse response of a channel (or its inverse, for de-embedding); and the
// removal of the scope's own jitter and noise from a record.

#include "scope/api/QXDSOAPI.h"

#include <climits>
#include <exception>

namespace {

// The impulse response over span unit intervals at samplesPerUI samples per
// unit interval; empty when their product is below 2 or beyond an int, or
// when the inverse transform fails.
std::vector<double> ImpulseResponse(double rateGBd, long long samplesPerUI, long long span,
                                    const Filters::SparamMap& sparams, bool invert) {
    const long long count = samplesPerUI * span;
    if (samplesPerUI < 1 || span < 1 || count < 2 || count > INT_MAX) {
        return {};
    }
    try {
        return Filters::ConvertSparamFilterDataToImpulseResponse(rateGBd, static_cast<int>(count),
                                                                 static_cast<int>(span), sparams, invert, 30, 45,
                                                                 false, 0);
    } catch (std::exception* failure) {
        delete failure;
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

std::map<double, std::complex<double>> QXDSOAPI::loadSparamFile(std::string path, Filters::PortOrderS4P order) {
    return Filters::loadSparamFile(std::move(path), order, 0, 0.0);
}

std::vector<double> QXDSOAPI::GenerateSparamFilter(SPARAMFILTERCONFIG config,
                                                   std::map<double, std::complex<double>> sparams, bool invert) {
    return ImpulseResponse(config.symbolRate, config.samplesPerUI, config.span, sparams, invert);
}

int QXDSOAPI::GenerateSparamFilter(std::string path, std::vector<double>& out, Filters::PortOrderS4P order,
                                   bool invert) {
    out.clear();
    try {
        const Filters::SparamMap sparams =
            Filters::loadSparamFile(std::move(path), order, configuration.samplesPerUi, configuration.dataRate);
        out = ImpulseResponse(configuration.dataRate, configuration.samplesPerUi, configuration.patternLength,
                              sparams, invert);
    } catch (const std::exception&) {
        out.clear();
    }
    return static_cast<int>(out.size());
}

void QXDSOAPI::RemoveIntrinsicJitterProcess(std::vector<double> times, std::vector<double> records, double blocks,
                                            bool measuredRj, std::vector<double>& out) {
    SetJitterDeembeddingParams();
    filters.RemoveIntrinsicJitterProcess(std::move(times), std::move(records), out,
                                         connectionManager.jitterDeembeddingParams, blocks, measuredRj);
    recordLength = TruncateToInt(static_cast<double>(out.size()));
}
