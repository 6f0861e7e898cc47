#pragma once
#include <QString>

namespace vorn {

// EXEDIR: the folder of the running program with a trailing "/", or VORN_HOME when that is set.
QString programFolder();

} // namespace vorn
