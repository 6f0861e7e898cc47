/*
 * Maps Tmc goods rows to their columns and writes the pick mark xz into the rows a condition
 * selects.
 */
#include "ledgero/mc.h"

namespace ledgero {

const std::vector<FieldDef<Tmc>>& Tmc::fields() {
    static const std::vector<FieldDef<Tmc>> defs = {
        {"ID", &Tmc::ID, true}, {"ywhuiyuan", &Tmc::ywhuiyuan, false, true},
        {"hw", &Tmc::hw},       {"mcfl", &Tmc::mcfl},
        {"bm", &Tmc::bm},       {"mc", &Tmc::mc},
        {"gg", &Tmc::gg},       {"tm", &Tmc::tm},
        {"dw", &Tmc::dw},       {"cd", &Tmc::cd},
        {"kcxx", &Tmc::kcxx},   {"kcsx", &Tmc::kcsx},
        {"DJFD", &Tmc::DJFD},   {"dj0", &Tmc::dj0},
        {"dj1", &Tmc::dj1},     {"dj2", &Tmc::dj2},
        {"dj3", &Tmc::dj3},     {"zjm", &Tmc::zjm},
        {"pzwh", &Tmc::pzwh},   {"xz", &Tmc::xz},
        {"xgsj", &Tmc::xgsj},
    };
    return defs;
}

void Tmc::Update_xz(const Where& where) {
    // The condition's binds are checked before its text is spliced into the statement.
    checkConditionBinds(where);
    Binds binds{{":f_xz", textValue(xz)}};
    // The :f_xz value goes first, then the condition's own binds, all in one list.
    binds.insert(binds.end(), where.binds.begin(), where.binds.end());
    // where.text follows SET directly, so it must be empty or begin with its own WHERE clause.
    run(Connection, Sql("UPDATE mc SET xz = :f_xz " + where.text, binds), prefixes().update);
}

} // namespace ledgero
