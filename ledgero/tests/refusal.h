#pragma once
// Checks that operations on a database that refuses them fail with their error prefix followed by
// the database's own message.
#include "ledgero/dbutil.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

struct RefusalCase {
    const char* prefix;
    std::function<void()> op;
};

inline void expectRefusedWithPrefix(const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.prefix);
        try {
            c.op();
            ADD_FAILURE() << "no error";
        } catch (const ledgero::DbError& e) {
            const QString prefix = QString::fromUtf8(c.prefix);
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
            EXPECT_GT(e.message().size(), prefix.size()) << "the database's text is missing";
        }
    }
}
