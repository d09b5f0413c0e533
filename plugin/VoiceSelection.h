#pragma once

#include <atomic>

// Which voice number the audio thread plays. The host's "voice" parameter names
// it; the editor may announce a number it is about to set (`pendingVoice`, for a
// USER voice it moved, which is already sounding) or ask for the current number
// to be loaded again (`reloadRequested`, after it changed that slot); a MIDI
// program change picks a slot in the current bank before the parameter can show
// it. The audio thread asks once per block whether a number must be loaded.
class VoiceSelection
{
public:
    // The two signals are the processor's, written by the editor on the message thread.
    VoiceSelection (std::atomic<int>& pendingVoice, std::atomic<bool>& reloadRequested);

    // Audio thread, once per block, with the parameter's number: the number to load
    // now, or -1 to keep the voice that plays. A number the editor announced is
    // adopted without loading once the parameter shows it; until then nothing changes.
    int numberToLoad (int parameterNumber);

    // Audio thread: a MIDI program change to slot `program` of the current bank. Returns
    // the number to load (then current, and announced as pending, so the voice check
    // neither reloads it nor the old number until the parameter shows it), or -1 when
    // the program does not name a voice.
    int programChange (int program);

    // Audio thread: the number a restored state plays, adopted without loading.
    void adopt (int number) { currentVoice = number; }

    // The number last loaded or adopted; -1 before the first block.
    int current() const { return currentVoice; }

private:
    std::atomic<int>& pending;
    std::atomic<bool>& reload;
    int currentVoice = -1;
};
