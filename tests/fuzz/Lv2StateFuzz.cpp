// The LV2 state property, as a host restoring a project hands it to the wrapper.
#include "WrapperStateFuzz.h"

namespace
{
    fuzz::WrapperStateTarget* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    target = new fuzz::WrapperStateTarget (fuzz::WrapperFormat::lv2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteReader in (data, size);
    target->run (in);
    return 0;
}
