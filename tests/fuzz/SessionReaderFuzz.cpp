// Reads each input whole and through a window whose size and piece length come from the
// input's first two bytes; any difference in what the reader reports, or in the session
// record it gives, is a fault (and so is anything the sanitizers catch).
#include "support/JsonWalk.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const size_t window = 1 + data[0] % 64 + (data[0] >= 192 ? 4096 : 0);
    const size_t step = 1 + data[1] % 67;
    const std::string text (reinterpret_cast<const char*> (data) + 2, size - 2);

    const auto expected = JsonWalk::whole (text);
    const auto got = JsonWalk::windowed (text, step, window);
    if (got != expected)
    {
        std::cerr << "window " << window << " step " << step << "\nwhole:    " << expected << "\nwindowed: " << got << "\n";
        std::abort();
    }

    const auto record = JsonWalk::sessionWhole (text), windowedRecord = JsonWalk::sessionWindowed (text, step, window);
    if (record != windowedRecord)
    {
        std::cerr << "session record differs: window " << window << " step " << step << "\nwhole:    " << record
                  << "\nwindowed: " << windowedRecord << "\n";
        std::abort();
    }
    return 0;
}
