#pragma once

#include <cstddef>

// The framework's text classes step through UTF-8 trusting each lead byte's length, so a
// malformed sequence in outside bytes (a saved state, a bank file) can carry them past the
// end of their buffer. Such bytes are checked before they become text.
namespace utf8Text
{

// True when every byte of the range belongs to a well-formed UTF-8 sequence: no stray
// continuation bytes, no truncated or overlong sequences, no surrogates, nothing above
// U+10FFFF. Zero bytes are allowed.
bool isWellFormed (const void* bytes, std::size_t size);

} // namespace utf8Text
