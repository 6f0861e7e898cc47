/*
 * Supplies the non-template helpers of RowBase: refusing condition binds named like the ":f_<n>"
 * field placeholders, which would clash in one UPDATE, and the empty-condition refusal text.
 */
#include "ledgero/rowbase.h"

namespace ledgero {

void checkConditionBinds(const Sql& where) {
    for (const auto& [name, value] : where.binds)
        if (name.startsWith(":f_"))
            throw std::invalid_argument("condition placeholders must not start with :f_ (" +
                                        name.toStdString() + ")");
}

QString refusedEmptyCondition() {
    return QString::fromUtf8("未给出条件，拒绝改动全部行");
}

} // namespace ledgero
