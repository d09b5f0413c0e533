#pragma once

#include <array>
#include <cstdint>

namespace pss
{

class KeyboardMapping;
class Scale;

// The pitch of every MIDI key under a tuning, ready for the firmware: the
// frequency the key should sound at and the same as a fine pitch (ChipPitch),
// which the firmware plays at note-on and then moves by glide, pitch bend and
// master tuning as it moves any note. Built off the audio thread; a plain
// value of fixed size, so the audio thread can take a copy without allocating.
class TuningTable
{
public:
    static constexpr int kKeys = 128;

    struct Key
    {
        double frequency = 0.0; // Hz the key aims at; 0 for an unmapped key
        std::int64_t pitch = 0; // fine pitch: 1/32 semitone times 2^-16, 0 = MIDI note 0
        bool mapped = false;    // false: the key is silent
    };

    // The keyboard's own twelve-tone equal temperament: every key on its
    // whole 1/32 semitone step (note * 32), which the firmware plays through
    // its ROM table exactly as without a table.
    static TuningTable twelveToneEqual();

    // The scale laid on the keys by the mapping; a key whose frequency would
    // not be a finite number above 0 Hz is left unmapped.
    static TuningTable build (const Scale& scale, const KeyboardMapping& mapping);

    // note 0-127; other numbers wrap.
    const Key& key (int note) const { return keys[std::size_t (note & (kKeys - 1))]; }

private:
    std::array<Key, kKeys> keys {};
};

} // namespace pss
