#pragma once
// The business package's clock stands still while a FixedClock lives, so that the day windows take as
// today and the day a test dates its rows with are one, however long the test runs.
#include "ledgero/newfunc.h"

#include <QDateTime>

namespace vorntest {

class FixedClock {
public:
    explicit FixedClock(const QDateTime& at) {
        ledgero::setClock([at] { return at; });
    }
    ~FixedClock() { ledgero::setClock(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace vorntest
