#include "scope/api/QXDSOAPI.h"

#include <cctype>
#include <cstring>

#include "scope/api/TextFunctions.h"
#include "signal/NumberText.h"

const char* const QXDSOAPI::kDefaultAddress = "192.168.1.100";
const char* const QXDSOAPI::kRevisionText = "$Revision: 7781 $";
const std::string QXDSOAPI::lineClockDelay = "DFE Clock Delay =";
const std::string QXDSOAPI::lineDfeTap = "DFE Taps =";

QXDSOAPI::QXDSOAPI() {
    // The members start from their initialisers; the connection record is
    // the no-board record and the address text the default address.
    connectionParams = QXDSO::ConnectionParams{};
    addressText = kDefaultAddress;
    // Every file the object reads or writes, in the classic locale.
    for (std::ofstream& file : outputFiles) Classic(file);
    for (std::ifstream& file : inputFiles) Classic(file);
    Classic(planName);
    s2pHeader = std::string("!Quorvex DSO ") + "\n" + " !Date:" + GetTimeAsString() + "\n" +
                "!S2P File: Measurements: S11, S21, S12, S22:" + "\n" + "# Hz S dB R 50";
}

QXDSOAPI::QXDSOAPI(const QXDSOAPI& other) : QXDSOAPI() {
    sparamMinimumFrequency = other.sparamMinimumFrequency;
    normalisationPoint = other.normalisationPoint;
}

QXDSOAPI::~QXDSOAPI() = default;

double QXDSOAPI::GetDSOAPIRev() {
    double revision = 0.0;
    for (const char* p = kRevisionText; *p != '\0'; ++p) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            revision = revision * 10.0 + (*p - '0');
        }
    }
    return revision;
}

void QXDSOAPI::ClearLine() {}
