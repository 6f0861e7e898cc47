/*
 * Gives the column-to-member list for Tkucunmx stock ledger rows, which RowBase uses to read and
 * write them.
 */
#include "ledgero/kucunmx.h"

namespace ledgero {

const std::vector<FieldDef<Tkucunmx>>& Tkucunmx::fields() {
    // Built once on first call; only id carries the third value true, as ID does in the other
    // tables.
    static const std::vector<FieldDef<Tkucunmx>> defs = {
        {"id", &Tkucunmx::id, true},
        {"bm", &Tkucunmx::bm},
        {"mc", &Tkucunmx::mc},
        {"gg", &Tkucunmx::gg},
        {"tm", &Tkucunmx::tm},
        {"rq", &Tkucunmx::rq},
        {"dw", &Tkucunmx::dw},
        {"danhao", &Tkucunmx::danhao},
        {"zhaiyao", &Tkucunmx::zhaiyao},
        {"rukushuliang", &Tkucunmx::rukushuliang},
        {"rukudanjia", &Tkucunmx::rukudanjia},
        {"rukujine", &Tkucunmx::rukujine},
        {"chukushuliang", &Tkucunmx::chukushuliang},
        {"chukudanjia", &Tkucunmx::chukudanjia},
        {"chukujine", &Tkucunmx::chukujine},
        {"kucunshuliang", &Tkucunmx::kucunshuliang},
        {"kucundanjia", &Tkucunmx::kucundanjia},
        {"kucunjine", &Tkucunmx::kucunjine},
        {"czy", &Tkucunmx::czy},
    };
    return defs;
}

} // namespace ledgero
