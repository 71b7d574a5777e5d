#pragma once
// Lets test failures name the error instead of dumping its bytes.
#include <ostream>

#include "macros/ExchangeError.h"

namespace kv {

inline void PrintTo(ExchangeError error, std::ostream* os) { *os << ExchangeErrorName(error); }

}  // namespace kv
