/*
 * Lists the yskyue columns behind Tyskyue's fields. Updateorderdwdm rewrites rq, je and CZY of
 * every row whose dwdm equals the object's dwdm in one UPDATE with bound values. Rows with another
 * dwdm are left alone, and no row is inserted.
 */
#include "ledgero/yskyue.h"

namespace ledgero {

const std::vector<FieldDef<Tyskyue>>& Tyskyue::fields() {
    static const std::vector<FieldDef<Tyskyue>> defs = {
        {"ID", &Tyskyue::ID, true}, {"rq", &Tyskyue::rq},   {"dwdm", &Tyskyue::dwdm},
        {"je", &Tyskyue::je},       {"CZY", &Tyskyue::CZY},
    };
    return defs;
}

void Tyskyue::Updateorderdwdm() {
    run(Connection,
        Sql("UPDATE yskyue SET rq = :f_rq, je = :f_je, CZY = :f_czy WHERE dwdm = :f_dwdm",
            {{":f_rq", dateValue(rq)},
             {":f_je", je},
             {":f_czy", textValue(CZY)},
             {":f_dwdm", textValue(dwdm)}}),
        prefixes().update);
}

} // namespace ledgero
