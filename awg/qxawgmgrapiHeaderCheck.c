/* Compiles the qxawgmgr_* header as a C host does and checks that C sees the
 * records with the same sizes and offsets as the library. Defines nothing. */

#include "awg/qxawgmgrapi.h"

#include <stddef.h>

_Static_assert(sizeof(AWGInfoRecord) == 104 && offsetof(AWGInfoRecord, serialNumber) == 83, "AWGInfoRecord");
_Static_assert(sizeof(AWGNetworkRecord) == 48, "AWGNetworkRecord");
_Static_assert(offsetof(AWGConfigRecord, lowFilterTaps) == 216 && offsetof(AWGConfigRecord, clockSource) == 328,
               "AWGConfigRecord");
_Static_assert(sizeof(AWGWaveformRecord) == 67232 && offsetof(AWGWaveformRecord, frequency) == 67224,
               "AWGWaveformRecord");
_Static_assert(sizeof(AWGWaveformSettings) == 48 && offsetof(AWGWaveformSettings, keepLineRate) == 40,
               "AWGWaveformSettings");
_Static_assert(sizeof(AWGPRBSAdvancedSettings) == 424 && offsetof(AWGPRBSAdvancedSettings, portOrder) == 420,
               "AWGPRBSAdvancedSettings");
_Static_assert(sizeof(AWGCalibrationInfo) == 21, "AWGCalibrationInfo");
_Static_assert(sizeof(bool) == 1, "flags are one byte");
