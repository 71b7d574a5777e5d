/*
 * Gives each ExchangeError a short lowercase name; any value outside the listed enumerators, such
 * as one cast from an int, falls past the switch to "unknown".
 */
#include "macros/ExchangeError.h"

namespace kv {

const char* ExchangeErrorName(ExchangeError error) {
    switch (error) {
        case ExchangeError::None: return "none";
        case ExchangeError::Unreadable: return "unreadable";
        case ExchangeError::TooLarge: return "too large";
        case ExchangeError::Malformed: return "malformed";
        case ExchangeError::WrongRoot: return "wrong root";
        case ExchangeError::BadEncoding: return "bad encoding";
        case ExchangeError::NothingUsable: return "nothing usable";
    }
    return "unknown";
}

}  // namespace kv
