#include "ledgero/yfkyue.h"

namespace ledgero {

const std::vector<FieldDef<Tyfkyue>>& Tyfkyue::fields() {
    static const std::vector<FieldDef<Tyfkyue>> defs = {
        {"ID", &Tyfkyue::ID, true},
        {"rq", &Tyfkyue::rq},
        {"DW", &Tyfkyue::DW},
        {"JE", &Tyfkyue::JE},
        {"CZY", &Tyfkyue::CZY},
    };
    return defs;
}

} // namespace ledgero
