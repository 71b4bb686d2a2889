/*
 * Copies the constant K table into each object; kMin and kMax rely on the table being in ascending
 * order.
 */
#include "eye/KValuesForRms.h"

KValuesForRms::KValuesForRms() : kMin(0.0), kMax(0.0) {
    for (double k : kKFactorPerBerDecade) kTable.push_back(k);
    kMin = kTable.front();
    kMax = kTable.back();
}

KValuesForRms::~KValuesForRms() = default;
