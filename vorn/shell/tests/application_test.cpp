/*
 * Checks deliverReportingExceptions on three handlers. One that returns normally passes its result
 * through and shows nothing. A std::runtime_error is shown with its own text. Any other thrown
 * value is shown as the generic 未知错误. Both throwing cases show only Error-kind messages and return
 * true.
 */
#include "vorn/shell/application.h"
#include "vorn/shell/messages.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(Application, ExceptionFromAHandlerIsShownAsAnErrorAndTheEventCountsAsHandled) {
    struct Case {
        const char* name;
        std::function<bool()> deliver;
        QStringList shown;
        bool result;
    };
    const std::vector<Case> cases = {
        {"handled", [] { return false; }, {}, false},
        {"database error",
         []() -> bool {
             throw std::runtime_error(QStringLiteral("从表Kucun读取数据出错: 断开").toStdString());
         },
         {QStringLiteral("从表Kucun读取数据出错: 断开")},
         true},
        {"anything else", []() -> bool { throw 42; }, {QStringLiteral("未知错误")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::MessageRecorder rec;
        EXPECT_EQ(vorn::deliverReportingExceptions(c.deliver), c.result);
        EXPECT_EQ(rec.texts(), c.shown);
        for (const vorn::Message& m : rec.messages())
            EXPECT_EQ(m.kind, vorn::MessageKind::Error);
    }
}
