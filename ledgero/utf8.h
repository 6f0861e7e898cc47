#pragma once
// The sources are UTF-8, so their Chinese literals become texts through this one helper.
#include <QString>

inline QString u(const char* s) {
    return QString::fromUtf8(s);
}
