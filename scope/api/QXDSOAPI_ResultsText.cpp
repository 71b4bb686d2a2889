// Results texts and their vector twins: the run's averages, minima, maxima,
// standard deviations and the latest values, one comma-separated field per
// measurement in the order of the history table.

#include "scope/api/QXDSOAPI.h"

#include "signal/NumberText.h"

// Builds all five texts in one walk over HistoryTable, so their order has a single source. Average
// is neither latest nor spread, so it skips no row.
std::string QXDSOAPI::ResultsText(ResultsVariant variant) {
    const bool latest = variant == ResultsVariant::Latest;
    const bool spread = variant == ResultsVariant::Minimum || variant == ResultsVariant::Maximum ||
                        variant == ResultsVariant::Deviation;
    std::string text;
    auto field = [&text](const std::string& fieldText) {
        if (!text.empty()) {
            text += ',';
        }
        text += fieldText;
    };
    // Statistics of one history, as the variant asks for them.
    auto statistic = [variant](auto& history) -> double {
        // The default case serves Average. Latest never gets here, because its branches below read
        // results directly.
        switch (variant) {
            case ResultsVariant::Minimum: return MathFunctions::Min(history);
            case ResultsVariant::Maximum: return MathFunctions::Max(history);
            case ResultsVariant::Deviation: return MathFunctions::Std(history);
            default: return MathFunctions::Average(history);
        }
    };

    // One row can write two fields: its leading field and then its own value. The leading one is
    // written before the skip test, so it appears even when the row's value is left out.
    for (const HistoryRow& row : HistoryTable()) {
        if (row.leading == LeadingField::SampleCount) {
            // Minimum and maximum also show the present number of samples, not a statistic over
            // the run; only the deviation puts a fixed 0.
            field(variant == ResultsVariant::Deviation ? std::string("0")
                                                       : to_string<unsigned long>(patternPhase.size()));
        } else if (row.leading == LeadingField::PrbsValidation) {
            field(spread ? std::string("-1") : to_string<prbsValidationMsg>(results.prbsValidation));
        }
        // Skipped rows leave no empty field, so a column number found in one variant need not hold
        // in another.
        if ((latest && !row.inLatest) || (spread && !row.inSpread)) {
            continue;
        }
        // The literal -1 holds the column where the table asks for no statistic, so later fields
        // keep their places.
        if (spread && row.spreadLiteral) {
            // A negative history index marks the failing points row, which has its own history. It
            // must be caught before the last branch casts the index to an unsigned type.
            field("-1");
        } else if (row.history < 0) {
            field(latest ? to_string<int>(results.failingPointsCount) : to_string<double>(statistic(failingPointsHistory)));
        } else if (latest) {
            field(to_string<double>(results.*row.value));
        } else {
            field(to_string<double>(statistic(histories[static_cast<std::size_t>(row.history)])));
        }
    }
    return text;
}

std::string QXDSOAPI::GetResults() { return ResultsText(ResultsVariant::Average); }
std::string QXDSOAPI::GetResultsMin() { return ResultsText(ResultsVariant::Minimum); }
std::string QXDSOAPI::GetResultsMax() { return ResultsText(ResultsVariant::Maximum); }
std::string QXDSOAPI::GetResultsStd() { return ResultsText(ResultsVariant::Deviation); }
std::string QXDSOAPI::GetResultsLatest() { return ResultsText(ResultsVariant::Latest); }

// The vector forms parse the finished text, so they have the same fields in the same order and no
// more precision than the text carries.
std::vector<double> QXDSOAPI::GetResultsDouble() { return ConvertStringToList(GetResults(), ','); }
std::vector<double> QXDSOAPI::GetResultsMinDouble() { return ConvertStringToList(GetResultsMin(), ','); }
std::vector<double> QXDSOAPI::GetResultsMaxDouble() { return ConvertStringToList(GetResultsMax(), ','); }
std::vector<double> QXDSOAPI::GetResultsStdDouble() { return ConvertStringToList(GetResultsStd(), ','); }
std::vector<double> QXDSOAPI::GetResultsLatestDouble() { return ConvertStringToList(GetResultsLatest(), ','); }

std::vector<double> QXDSOAPI::ConvertStringToList(std::string text, char separator) {
    return PatternMeasurements::ConvertStringToList(std::move(text), separator);
}
