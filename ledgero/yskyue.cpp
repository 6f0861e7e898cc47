#include "ledgero/yskyue.h"

namespace ledgero {

const std::vector<FieldDef<Tyskyue>>& Tyskyue::fields() {
    static const std::vector<FieldDef<Tyskyue>> defs = {
        {"ID", &Tyskyue::ID, true},
        {"rq", &Tyskyue::rq},
        {"dwdm", &Tyskyue::dwdm},
        {"je", &Tyskyue::je},
        {"CZY", &Tyskyue::CZY},
    };
    return defs;
}

} // namespace ledgero
