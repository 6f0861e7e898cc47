/*
 * Lists the yfkyue columns behind Tyfkyue's fields. Updateorderdw rewrites rq, JE and CZY of every
 * row whose DW equals the object's DW in one UPDATE with bound values. Rows with another DW are
 * left alone, and no row is inserted.
 */
#include "ledgero/yfkyue.h"

namespace ledgero {

const std::vector<FieldDef<Tyfkyue>>& Tyfkyue::fields() {
    static const std::vector<FieldDef<Tyfkyue>> defs = {
        {"ID", &Tyfkyue::ID, true}, {"rq", &Tyfkyue::rq},   {"DW", &Tyfkyue::DW},
        {"JE", &Tyfkyue::JE},       {"CZY", &Tyfkyue::CZY},
    };
    return defs;
}

void Tyfkyue::Updateorderdw() {
    run(Connection,
        Sql("UPDATE yfkyue SET rq = :f_rq, JE = :f_je, CZY = :f_czy WHERE DW = :f_dw",
            {{":f_rq", dateValue(rq)}, {":f_je", JE}, {":f_czy", textValue(CZY)}, {":f_dw", textValue(DW)}}),
        prefixes().update);
}

} // namespace ledgero
