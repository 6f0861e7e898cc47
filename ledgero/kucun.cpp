#include "ledgero/kucun.h"

namespace ledgero {

const std::vector<FieldDef<TKucun>>& TKucun::fields() {
    static const std::vector<FieldDef<TKucun>> defs = {
        {"ID", &TKucun::ID, true},
        {"RQ", &TKucun::RQ},
        {"GUIGE", &TKucun::GUIGE},
        {"BM", &TKucun::BM},
        {"MC", &TKucun::MC},
        {"CHANDI", &TKucun::CHANDI},
        {"PZWH", &TKucun::PZWH},
        {"SHULIANG", &TKucun::SHULIANG},
        {"DW", &TKucun::DW},
        {"DANJIA", &TKucun::DANJIA},
        {"JINE", &TKucun::JINE},
        {"BZ1", &TKucun::BZ1},
        {"BZ2", &TKucun::BZ2},
        {"YXQ", &TKucun::YXQ},
        {"qmkucun", &TKucun::qmkucun},
        {"qmjine", &TKucun::qmjine},
    };
    return defs;
}

} // namespace ledgero
