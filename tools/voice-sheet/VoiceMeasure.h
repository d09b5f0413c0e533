#pragma once

#include "VoiceRender.h"

#include <vector>

namespace voicesheet
{

// Figures of one rendered voice. Levels in dBFS of the processor's output,
// times in seconds from the key-down (or key-up); NaN where a figure does not
// occur within the rendering (a note that never falls 20 dB, a tail that never ends).
struct Measurements
{
    bool finite = true;       // every sample of both renderings is a finite number
    float peak = 0;           // dBFS, single note
    float rms = 0;            // dBFS, over the held part of the single note
    float loudness = 0;       // dBFS, loudest 50 ms RMS of the single note
    float chordPeak = 0;      // dBFS
    float attack = 0;         // s to come within 1 dB of the held part's loudest frame
    float fall20 = 0;         // s from that frame to 20 dB below it, while held
    float sustain = 0;        // dB of the last 100 ms held, relative to the loudest frame
    float release = 0;        // s after key-up to fall 40 dB below the level at key-up
    float centroid = 0;       // Hz, spectral centroid of the first half second
    float fundamental = 0;    // Hz, lowest strong spectral peak of the steady part; 0 if none

    std::vector<float> envelope;                 // dBFS per 5 ms frame of the single note
    std::vector<std::vector<float>> spectrogram; // dB per column (hop 10.7 ms), linear bins to 12 kHz
};

constexpr double kFrameSeconds = 0.005;

Measurements measure (const Rendering& rendering);

} // namespace voicesheet
