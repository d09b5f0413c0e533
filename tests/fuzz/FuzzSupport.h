#pragma once

// What the fuzz targets share: a reader over the fuzzer's bytes, the process's
// one-time set-up, and the checks every rendered block must pass.

#include "../TemporaryHome.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

// libFuzzer's entry points, defined by each target.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzz
{

// Hands out the input's bytes in order; past the end it gives zeros and empty spans.
class ByteReader
{
public:
    ByteReader (const std::uint8_t* bytes, std::size_t count) : data (bytes), size (count) {}

    bool empty() const { return position >= size; }
    std::uint8_t next() { return position < size ? data[position++] : 0; }

    std::span<const std::uint8_t> take (std::size_t n)
    {
        n = std::min (n, size - position);
        const std::span<const std::uint8_t> bytes (data + position, n);
        position += n;
        return bytes;
    }

    std::span<const std::uint8_t> rest() { return take (size - position); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

// A fault the sanitizers cannot see (a wrong result rather than a bad access): report and abort,
// which libFuzzer records as a crash with the input that caused it.
[[noreturn]] inline void fail (const std::string& what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// Once per process: the USER bank under a temporary HOME (never the real user's), and the
// framework's message manager, which the processor and its parameters need.
inline void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;

    if (makeTemporaryHome ("corvane-fuzz").empty())
        fail ("cannot create a temporary HOME");

    static const auto* framework = new juce::ScopedJuceInitialiser_GUI(); // lives as long as the process
    juce::ignoreUnused (framework);
}

// The seed corpora start from what the plug-in itself produces: with CORVANE_FUZZ_WRITE_SEED set
// to a path, a target writes its typical input (a saved state, say) there when it starts.
inline void writeSeedIfAsked (const void* bytes, std::size_t count)
{
    if (const char* path = std::getenv ("CORVANE_FUZZ_WRITE_SEED"))
        if (! juce::File (juce::String (path)).replaceWithData (bytes, count))
            fail (std::string ("cannot write the seed to ") + path);
}

// The output stage's soft clip never exceeds full scale, and nothing may be NaN or infinite.
inline void requireSaneOutput (const juce::AudioBuffer<float>& buffer, const char* where)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (ch, i);
            if (! std::isfinite (x) || std::abs (x) > 1.0f)
                fail (std::string (where) + ": sample " + std::to_string (i) + " of channel " + std::to_string (ch)
                      + " is " + std::to_string (x));
        }
}

} // namespace fuzz
