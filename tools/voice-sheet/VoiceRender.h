#pragma once

#include "SwitchWord.h"
#include "VoiceRecord.h"

#include <optional>
#include <vector>

namespace voicesheet
{

// One voice played through a fresh plug-in processor, the way a host plays it:
// the "voice" parameter selects it, the loaded switches are echoed to the host
// parameters, then MIDI arrives in blocks.
struct Rendering
{
    double sampleRate = 48000.0;
    std::vector<float> held;  // one note: key down at 0, up at noteOffAt
    std::vector<float> chord; // a major triad on the same note, held then released (empty if not rendered)
    int noteOffAt = 0;        // samples
    int chordOffAt = 0;       // samples
};

struct RenderTimes
{
    double sampleRate = 48000.0;
    double hold = 1.2;        // seconds the single note is held
    double tail = 0.8;        // seconds rendered after its key-up
    double chordHold = 0.6;
    double chordTail = 0.3;
    int velocity = 100;
};

// A voice that is not in a bank: its record and switch word, played the way a pasted voice line is.
struct LooseVoice
{
    pss::VoiceRecord record;
    pss::SwitchWord switches;
};

// The single note and the chord of a bank voice (global number 0..199) at note.
Rendering renderVoice (int globalVoiceNumber, int note, const RenderTimes& times);

// The single note only (no chord), of a bank voice or of a loose voice.
Rendering renderNote (int globalVoiceNumber, int note, const RenderTimes& times);
Rendering renderNote (const LooseVoice& voice, int note, const RenderTimes& times);

} // namespace voicesheet
