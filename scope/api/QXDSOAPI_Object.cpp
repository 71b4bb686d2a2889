#include "scope/api/QXDSOAPI.h"

#include <cctype>
#include <cstring>

const char* const QXDSOAPI::kDefaultAddress = "192.168.1.100";
const char* const QXDSOAPI::kRevisionText = "$Revision: 7781 $";
const std::string QXDSOAPI::lineClockDelay = "DFE Clock Delay =";
const std::string QXDSOAPI::lineDfeTap = "DFE Taps =";

QXDSOAPI::QXDSOAPI() {
    // The members start from their initialisers; the connection record is
    // the no-board record and the address text the default address.
    connectionParams = QXDSO::ConnectionParams{};
    addressText = kDefaultAddress;
}

QXDSOAPI::QXDSOAPI(const QXDSOAPI& other) : QXDSOAPI() {
    s21SmoothingWidth = other.s21SmoothingWidth;
    s21SmoothingCount = other.s21SmoothingCount;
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
