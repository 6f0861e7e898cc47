/*
 * Lists the columns of the chuku table, each paired with the TCHUKU member it reads and writes.
 * The list is built once, on the first call to fields(), and the same vector is returned to every
 * caller. Only the ID entry carries the third value, true.
 */
#include "ledgero/chuku.h"

namespace ledgero {

const std::vector<FieldDef<TCHUKU>>& TCHUKU::fields() {
    static const std::vector<FieldDef<TCHUKU>> defs = {
        {"ID", &TCHUKU::ID, true},     {"hykh", &TCHUKU::hykh},
        {"名称", &TCHUKU::名称},       {"名称号", &TCHUKU::名称号},
        {"名称码", &TCHUKU::名称码},   {"CD", &TCHUKU::CD},
        {"日期", &TCHUKU::日期},       {"数量", &TCHUKU::数量},
        {"DW", &TCHUKU::DW},           {"SHOUJIA", &TCHUKU::SHOUJIA},
        {"SHOUJE", &TCHUKU::SHOUJE},   {"单价", &TCHUKU::单价},
        {"金额", &TCHUKU::金额},       {"经办人", &TCHUKU::经办人},
        {"JBM", &TCHUKU::JBM},         {"领料单位", &TCHUKU::领料单位},
        {"LLM", &TCHUKU::LLM},         {"PH", &TCHUKU::PH},
        {"备注", &TCHUKU::备注},       {"SE", &TCHUKU::SE},
        {"NUMBER1", &TCHUKU::NUMBER1}, {"PZWH", &TCHUKU::PZWH},
        {"ZCSB", &TCHUKU::ZCSB},       {"YXQ", &TCHUKU::YXQ},
        {"PL", &TCHUKU::PL},           {"CZY", &TCHUKU::CZY},
        {"jzrq", &TCHUKU::jzrq},
    };
    return defs;
}

} // namespace ledgero
