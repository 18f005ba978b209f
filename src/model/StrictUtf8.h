#pragma once

#include <cstddef>

/** True when [text, text + size) is strict UTF-8: shortest forms only, no surrogates,
    nothing above U+10FFFF. Such text decodes to characters and encodes back to the same
    bytes, so it can be copied as it is where characters would otherwise be re-encoded. */
bool isStrictUtf8 (const char* text, size_t size) noexcept;
