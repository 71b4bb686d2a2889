// The TDR reference step record, read from the file "TDR_Reference".

#include "scope/api/QXDSOAPI.h"

#include <fstream>
#include <string>

bool QXDSOAPI::ReadReferenceTDRFile() {
    try {
        tdrReference.clear();
        std::ifstream in("TDR_Reference");
        std::string line;
        while (std::getline(in, line)) {
            double v = 0;
            if (!ConnectionManager::ParseClassicDouble(line.c_str(), v)) v = 0.0;
            tdrReference.push_back(v);
        }
        return !tdrReference.empty();
    } catch (...) {
        return false;
    }
}
