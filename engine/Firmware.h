#pragma once

#include "OpuChip.h"
#include "TuningTable.h"
#include "VoiceRecord.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace pss
{

// The keyboard's controller firmware: plays one voice polyphonically on the
// chip's twelve channels by register writes only. It allocates channels (oldest
// note stolen, with one keyed-off sample before the new key-on), computes pitch
// from the ROM fnum table with glide, pitch bend and tuning, levels from key
// scaling and velocity, and runs the vibrato-delay and glide timers off the
// chip's sample clock. It keeps no audio state of its own.
//
// A tuning table, when one is set, gives each key its pitch at note-on: the
// whole 1/32 semitone steps go into the slot as the keyboard's own pitch does
// (so glide, bend and master tuning move it the same way) and the rest of the
// step stays with the slot as a fraction, which sends that note's pitch
// writes through the rule between the ROM's steps (ChipPitch). Unmapped keys
// are ignored like keys off the keyboard.
class Firmware
{
public:
    // What the firmware remembers about one chip channel.
    struct Slot
    {
        int note = -1;             // MIDI note last started here; -1 = unused since reset
        int velocity = 127;
        int pitch = 0;             // 1/32 semitone; moves towards targetPitch while gliding
        int targetPitch = 0;       // note * 32, or the tuning table's whole steps for the note
        int pitchFraction = 0;     // 2^-16 of 1/32 semitone added to pitch; 0 = the ROM's own steps
        bool held = false;         // key down
        bool keyed = false;        // both key bits of this channel set in the chip
        bool retrigger = false;    // key-on owed to the chip at the next clock
        std::uint32_t stamp = 0;   // stampCounter at the last note-on
        int vibratoDelay = 0;      // vibrato-delay ticks left; AM/PM held at 0 meanwhile

        bool operator== (const Slot&) const = default;
    };

    static constexpr int kChannels = 12;
    static constexpr int kLowestNote = 24;
    static constexpr int kHighestNote = 108;
    static constexpr int kDelayTickSamples = 745; // vibrato-delay tick, chip samples
    static constexpr int kGlideTickSamples = 449; // glide step, chip samples
    static constexpr int kGlideStep = 12;         // 1/32 semitone per glide step

    explicit Firmware (OpuChip& chip);

    void reset();
    void setVoice (const VoiceRecord& v);

    void noteOn (int note, int velocity);
    void noteOff (int note);
    void allNotesOff();
    int allocate() const;

    void clockSample();
    void glideTick();

    // How many clockSample() calls from now on are sure to write nothing to
    // the chip: none while a key-on is owed; otherwise up to the glide tick
    // that moves a gliding channel or the vibrato-delay tick that ends a
    // channel's delay, whichever comes first. kForever when neither is due.
    static constexpr std::uint64_t kForever = ~std::uint64_t (0);
    std::uint64_t quietClocks() const;

    // The state after n clockSample() calls that write nothing, n at most
    // quietClocks(): the tick counters advanced, each vibrato delay counted
    // down by the ticks passed. Larger n are clamped to quietClocks().
    void skipQuietClocks (std::uint64_t n);

    void setVibrato (bool on);
    void setSustain (bool on);
    void setSustainController (bool on);
    void setReverb (bool on);
    void setPortamento (bool on);
    void setPitchBend (int value14);
    void setBendRange (int semitones);
    void setTuning (int steps);

    // A copy of the table tunes the notes started from now on; notes already
    // sounding keep their pitch. Copies 128 keys without allocating.
    void setTuningTable (const TuningTable& table) noexcept { tuningTable = table; }
    // Back to the keyboard's own pitch for every key, for notes started from now on.
    void clearTuningTable() noexcept { tuningTable.reset(); }
    const TuningTable* tuningTableInUse() const { return tuningTable ? &*tuningTable : nullptr; }

    // One channel's register images.
    void writeStatic (int channel);
    void writeLevels (int channel);
    void writePitch (int channel);

    const VoiceRecord& currentVoice() const { return voice; }
    const Slot& slot (int channel) const { return slots[std::size_t (channel)]; }
    bool vibrato() const { return vibratoOn; }
    bool sustain() const { return sustainOn; }
    bool sustainController() const { return sustainPedal; }
    bool reverb() const { return reverbOn; }
    bool portamento() const { return portamentoOn; }
    int bendOffsetSteps() const { return bendOffset; }
    int bendRangeSemitones() const { return bendRange; }
    int tuningSteps() const { return tuning; }
    int delayTickPosition() const { return delayTickCounter; } // chip samples into the vibrato-delay tick
    int glideTickPosition() const { return glideTickCounter; } // chip samples into the glide tick

private:
    void write (int address, int data) { chip.write (std::uint8_t (address), std::uint8_t (data)); }
    void writeKeys (int pair);
    void writeReleaseImage (int channel, bool sustained);
    void writeAllReleaseImages();
    int amPmValue (int channel) const;
    void applyBend (int offset);

    // Register values the note path writes for the loaded voice, taken from its
    // fields once per setVoice.
    struct Images
    {
        std::array<std::uint8_t, 2> release {};          // 0xE0 per operator: sustain level, release rate
        std::array<std::uint8_t, 2> sustainedRelease {}; // 0xE0 after key-up with sustain on
        std::uint8_t amPmVibratoOff = 0;                 // 0x18: AM sensitivity only
        std::uint8_t amPmVibratoOn = 0;                  // 0x18: AM and PM sensitivity
    };
    void deriveImages();
    int amPmImage() const { return vibratoOn ? images.amPmVibratoOn : images.amPmVibratoOff; }
    int releaseImage (int op, bool sustained) const
    {
        return sustained ? images.sustainedRelease[std::size_t (op)] : images.release[std::size_t (op)];
    }

    OpuChip& chip;
    VoiceRecord voice;
    std::array<Slot, kChannels> slots {};
    std::uint32_t stampCounter = 0; // counts note-ons
    bool vibratoOn = false;
    bool sustainOn = false;
    bool sustainPedal = false;
    bool reverbOn = false;
    bool portamentoOn = false;
    static constexpr int kNoPitch = std::numeric_limits<int>::min(); // tuned pitches may lie below note 0
    int lastPitch = kNoPitch;       // 1/32 semitone of the last note-on
    int bendOffset = 0;             // 1/32 semitone
    int bendValue = 0;              // -64 ... +64
    int bendRange = 12;             // semitones, 0 ... 12
    int tuning = 0;                 // 1/32 semitone, -16 ... +16
    int delayTickCounter = 0;       // chip samples into the current vibrato-delay tick
    int glideTickCounter = 0;       // chip samples into the current glide tick
    Images images;                  // of `voice`
    std::optional<TuningTable> tuningTable; // none: the keyboard's own pitch, note * 32
};

} // namespace pss
