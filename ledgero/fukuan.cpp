/*
 * Pairs each fukuan column with its Tfukuan member; only ID passes true as a third value. The
 * static list is built once.
 */
#include "ledgero/fukuan.h"

namespace ledgero {

const std::vector<FieldDef<Tfukuan>>& Tfukuan::fields() {
    static const std::vector<FieldDef<Tfukuan>> defs = {
        {"ID", &Tfukuan::ID, true}, {"DW", &Tfukuan::DW}, {"JE", &Tfukuan::JE},   {"FS", &Tfukuan::FS},
        {"rq", &Tfukuan::rq},       {"DH", &Tfukuan::DH}, {"CZY", &Tfukuan::CZY}, {"jzrq", &Tfukuan::jzrq},
    };
    return defs;
}

} // namespace ledgero
