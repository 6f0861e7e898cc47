#pragma once
// A goods key typed into a document as the clerk types it: keys that find none of the sample's goods,
// and what the clerk is told about them.
#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/shell/messages.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace selltest {

// Keys that find none of the sample's goods (their mnemonic set to KQS) under each pick option
// ([option] select), and what the clerk is told; a sale looks among the batches in stock only.
struct UnknownKey {
    const char* select;
    const char* key;
    QString told;
};
inline std::vector<UnknownKey> unknownKeys(bool sale) {
    const QString goods = u(sale ? "的有库存的物品" : "的物品");
    return {{"1", "KQS", u("没有找到名称含“KQS”") + goods}, // the goods' mnemonic, searched by name
            {"2", "XYZ", u("没有找到助记码含“XYZ”") + goods},
            {"3", "9999", u("没有找到条码含“9999”") + goods}};
}

// Types the key into the control with the focus and presses Enter: the clerk is told, in one error
// dialog, what `c` says.
inline ::testing::AssertionResult enterUnknownKey(vorn::MessageRecorder& messages, const UnknownKey& c) {
    messages.clear();
    vorntest::type(c.key);
    vorntest::press(Qt::Key_Return);
    if (messages.texts() != QStringList{c.told})
        return ::testing::AssertionFailure() << "told '" << messages.texts().join(" | ").toStdString() << "'";
    if (messages.messages().front().kind != vorn::MessageKind::Error)
        return ::testing::AssertionFailure() << "told in another kind of box";
    return ::testing::AssertionSuccess();
}

} // namespace selltest
