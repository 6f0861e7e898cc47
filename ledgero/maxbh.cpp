#include "ledgero/maxbh.h"

namespace ledgero {

const std::vector<FieldDef<Tmaxbh>>& Tmaxbh::fields() {
    static const std::vector<FieldDef<Tmaxbh>> defs = {
        {"biao", &Tmaxbh::biao},
        {"lie", &Tmaxbh::lie},
        {"maxbm", &Tmaxbh::maxbm},
    };
    return defs;
}

} // namespace ledgero
