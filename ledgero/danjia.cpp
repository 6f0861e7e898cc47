/*
 * Pairs each danjia column with its Tdanjia member; only id passes true as a third value.
 */
#include "ledgero/danjia.h"

namespace ledgero {

const std::vector<FieldDef<Tdanjia>>& Tdanjia::fields() {
    static const std::vector<FieldDef<Tdanjia>> defs = {
        {"dw", &Tdanjia::dw},
        {"bm", &Tdanjia::bm},
        {"dj", &Tdanjia::dj},
        {"id", &Tdanjia::id, true},
    };
    return defs;
}

} // namespace ledgero
