#pragma once

namespace kv {

// Why an exchange file was not read. Callers treat every value but None alike (the import
// stops silently); tests and logs tell them apart.
enum class ExchangeError {
    None,
    Unreadable,     // missing, a folder, or no permission
    TooLarge,       // past the reader's size limit
    Malformed,      // not well-formed XML (truncated included)
    WrongRoot,      // well-formed, but not this kind of file
    BadEncoding,    // a text that is not valid UTF-8 after decoding
    NothingUsable,  // a profile file with assignments, none of which this keyboard can take
};

const char* ExchangeErrorName(ExchangeError error);

}  // namespace kv
