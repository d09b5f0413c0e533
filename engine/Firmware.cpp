/*
 * Plays one voice on the chip's twelve channels by register writes alone. The constructor turns
 * the voice record into register images, then resets, which keys off every pair and rewrites each
 * channel's registers. noteOn takes a slot, writes the slot's release, level, pitch and AM/PM
 * registers, then keys the pair on. When it takes a channel that is still keyed, it keys the
 * channel off and leaves the key-on to the next clockSample through the slot's retrigger flag.
 * clockSample also counts the vibrato-delay and glide ticks, and quietClocks/skipQuietClocks let a
 * caller jump over samples in which nothing would be written. Each controller setter stores its
 * flag and rewrites only the registers that flag affects.
 */
#include "Firmware.h"

#include "ChipPitch.h"
#include "FactoryBank.h"
#include "RomTables.h"

#include <algorithm>

namespace pss
{

namespace
{
    // Register offsets of channel c: pair, channel-select bit, modulator, carrier.
    constexpr int pairOf (int c) { return c >> 1; }
    // Per-pair registers tell the two channels apart by bit 7, which is set for the odd channel.
    constexpr int selectBit (int c) { return (c & 1) << 7; }
    // Operator offsets interleave the pairs: channel 5 has modulator 2 | 16 = 18 and carrier 26.
    constexpr int modulatorOf (int c) { return (c >> 1) | ((c & 1) << 4); }
    constexpr int carrierOf (int c) { return modulatorOf (c) | 8; }

    // writeKeys adds the key bits, 0x18 for the even channel and 0x60 for the odd, to the pair
    // number.
    constexpr int kKeyOnRegister = 0x08; // pair k keyed off by writing k alone

    // What the keyboard writes at start-up to registers the chip stores without sounding
    // from them: address, value, in this order.
    constexpr std::uint8_t kStartUpWrites[][2] = { { 0x17, 0x0B }, { 0x17, 0x9F }, { 0x16, 0x2E }, { 0x1E, 0x02 } };

    // Register bits that stand where the record keeps a field of the same meaning.
    constexpr int kOutputEnableBit = voice::fieldOf (voice::outputEnable).mask();
    constexpr int kReverbBit = voice::fieldOf (voice::reverbFlag).mask();
} // namespace

// Images must be derived before reset, because the register writes in reset read them.
Firmware::Firmware (OpuChip& chipToDrive) : chip (chipToDrive), voice (rom::kPresets[0])
{
    deriveImages();
    reset();
}

void Firmware::deriveImages()
{
    for (std::size_t op = 0; op < 2; ++op)
    {
        // Held (or without sustain) the register takes the record's byte whole; after key-up
        // with sustain on, the sustain release rate stands where the release rate was.
        images.release[op] = voice.byteOf (voice::releaseRate, int (op));
        images.sustainedRelease[op] = std::uint8_t (voice.inPlace (voice::sustainLevel, int (op))
                                                    | voice::fieldOf (voice::releaseRate).place (voice.sustainReleaseRate (int (op))));
    }
    // The vibrato-on image only adds PM sensitivity to the AM-only one, so switching vibrato
    // changes PM alone.
    images.amPmVibratoOff = std::uint8_t (voice.inPlace (voice::amSensitivity));
    images.amPmVibratoOn = std::uint8_t (images.amPmVibratoOff | voice.inPlace (voice::pmSensitivity));
}

void Firmware::reset()
{
    // Every slot goes back to note -1, so writeLevels and writePitch skip every channel until a
    // note starts on it.
    slots.fill (Slot {});
    stampCounter = 0;
    lastPitch = kNoPitch;

    // Writing each pair number with no key bits keys off both channels of the pair.
    for (int k = 0; k < kChannels / 2; ++k)
        write (kKeyOnRegister, k);

    for (const auto& [address, value] : kStartUpWrites)
        write (address, value);

    for (int c = 0; c < kChannels; ++c)
    {
        writeStatic (c);
        writeLevels (c);
        // vibratoDelay is 0 after the slots are cleared, so the full AM/PM image goes out here.
        write (0x18 + pairOf (c), selectBit (c) | amPmValue (c));
    }
}

void Firmware::setVoice (const VoiceRecord& v)
{
    // Levels are rewritten only for channels that have played a note, because writeLevels skips
    // slots with note -1.
    voice = v;
    deriveImages();
    for (int c = 0; c < kChannels; ++c)
    {
        writeStatic (c);
        writeLevels (c);
        write (0x18 + pairOf (c), selectBit (c) | amPmValue (c));
    }
}

int Firmware::amPmValue (int c) const
{
    // While a channel's vibrato delay runs, its AM/PM register holds 0.
    if (slots[std::size_t (c)].vibratoDelay != 0)
        return 0;
    return amPmImage();
}

void Firmware::writeKeys (int pair)
{
    const bool even = slots[std::size_t (2 * pair)].keyed;
    const bool odd = slots[std::size_t (2 * pair + 1)].keyed;
    // Example: pair 2 with only the odd channel keyed gets 2 | 0x60 = 0x62.
    write (kKeyOnRegister, pair | (even ? 0x18 : 0) | (odd ? 0x60 : 0));
}

void Firmware::writeReleaseImage (int c, bool sustained)
{
    write (0xE0 + modulatorOf (c), releaseImage (0, sustained));
    write (0xE0 + carrierOf (c), releaseImage (1, sustained));
}

void Firmware::writeStatic (int c)
{
    if (c < 0 || c >= kChannels)
        return;
    // These registers take the record's bytes whole.
    const int m = modulatorOf (c), n = carrierOf (c);
    write (0x40 + m, voice.byteOf (voice::multiple, 0));
    write (0x80 + m, voice.byteOf (voice::attackRate, 0));
    write (0xA0 + m, voice.byteOf (voice::decay1Rate, 0));
    write (0xC0 + m, voice.byteOf (voice::decay2Rate, 0));
    write (0x40 + n, voice.byteOf (voice::multiple, 1));
    write (0x80 + n, voice.byteOf (voice::attackRate, 1));
    write (0xA0 + n, voice.byteOf (voice::decay1Rate, 1));
    write (0xC0 + n, voice.byteOf (voice::decay2Rate, 1));
    write (0x20 + pairOf (c), selectBit (c) | voice.inPlace (voice::feedback) | kOutputEnableBit);
    // A channel gets the sustained release image only when its key is up and either sustain source
    // is on.
    writeReleaseImage (c, (sustainOn || sustainPedal) && !slots[std::size_t (c)].held);
}

void Firmware::writeLevels (int c)
{
    if (c < 0 || c >= kChannels)
        return;
    const Slot& s = slots[std::size_t (c)];
    if (s.note < 0)
        return;

    // Each column covers two notes from note 24 up, and lower notes use column 0. Note 59 gives
    // column 17 in the low table, and note 60 gives column 18, which is index 0 in the high table.
    // Note 108 gives 42, which is clamped to high index 21.
    const int column = s.note >= 24 ? (s.note - 24) >> 1 : 0;
    int scale1, scale2;
    if (column <= 17)
    {
        scale1 = rom::kLksLow[voice.levelScaleLo (0)][column];
        scale2 = rom::kLksLow[voice.levelScaleLo (1)][column];
    }
    else
    {
        const int high = std::min (column - 18, 21);
        scale1 = rom::kLksHigh[voice.levelScaleHi (0)][high];
        scale2 = rom::kLksHigh[voice.levelScaleHi (1)][high];
    }

    // The modulator's level is the total level plus key scaling, held to 0...127. The carrier also
    // adds velocity attenuation after its own clamp and is capped again at 127.
    const int level1 = std::clamp (voice.totalLevel (0) + scale1, 0, 127);
    const int level2 = std::min (std::clamp (voice.totalLevel (1) + scale2, 0, 127)
                                     + rom::kVelocityAttenuation[std::size_t (std::clamp (s.velocity, 0, 127))],
                                 127);

    // The global reverb bit is ORed over each operator's own reverb flag, above the 7-bit level.
    const int r = reverbOn ? kReverbBit : 0;
    write (0x60 + modulatorOf (c), voice.inPlace (voice::reverbFlag, 0) | r | level1);
    write (0x60 + carrierOf (c), voice.inPlace (voice::reverbFlag, 1) | r | level2);
}

void Firmware::writePitch (int c)
{
    if (c < 0 || c >= kChannels)
        return;
    const Slot& s = slots[std::size_t (c)];
    if (s.note < 0)
        return;

    // p is in 1/32 semitone. A slot with no fraction uses the ROM's steps; a tuned slot scales p
    // to fine pitch and adds the fraction.
    const int p = tuning + s.pitch + bendOffset;
    const ChipPitch r = s.pitchFraction == 0 ? ChipPitch::ofSteps (p)
                                             : ChipPitch::ofFinePitch (std::int64_t (p) * ChipPitch::kFineStep + s.pitchFraction);
    const int k = pairOf (c), b = selectBit (c);
    // The fnum is split three ways: bits 6-10 go here, bits 0-5 go to 0x30, and bits 11-12 go to
    // 0x38 as bits 5-6 beside the block.
    write (0x28 + k, b | ((r.fnum >> 6) & 0x1F));
    write (0x30 + k, b | (r.fnum & 0x3F));
    write (0x38 + k, b | ((r.fnum >> 6) & 0x60) | (r.block << 2));
}

// The lowest channel whose key is up wins, even if it is still releasing. Only when all twelve are
// held is the note with the smallest stamp stolen.
int Firmware::allocate() const
{
    for (int c = 0; c < kChannels; ++c)
        if (!slots[std::size_t (c)].held)
            return c;

    int oldest = 0;
    for (int c = 1; c < kChannels; ++c)
        if (slots[std::size_t (c)].stamp < slots[std::size_t (oldest)].stamp)
            oldest = c;
    return oldest;
}

void Firmware::noteOn (int note, int velocity)
{
    // Notes outside 24...108 are ignored, and a velocity of 0 or less acts as a note-off.
    if (note < kLowestNote || note > kHighestNote)
        return;
    if (velocity <= 0)
    {
        noteOff (note);
        return;
    }

    // A tuned key's fine pitch, split into whole steps and the rest of a step.
    int pitch = note * 32, fraction = 0;
    if (tuningTable)
    {
        const TuningTable::Key& key = tuningTable->key (note);
        // An unmapped key takes no channel and writes nothing.
        if (!key.mapped)
            return;
        // Rounds the fine pitch to the nearest whole step, so the fraction left over can be
        // negative.
        const std::int64_t whole = (key.pitch + ChipPitch::kFineStep / 2) >> ChipPitch::kFineBits;
        pitch = int (whole);
        fraction = int (key.pitch - whole * ChipPitch::kFineStep);
    }

    const int c = allocate();
    Slot& s = slots[std::size_t (c)];
    const int k = pairOf (c);
    const bool wasKeyed = s.keyed;

    // A stolen channel that is still keyed is keyed off now, and the new key-on waits for the next
    // clockSample.
    if (wasKeyed)
    {
        s.keyed = false;
        writeKeys (k);
    }

    s.note = note;
    s.velocity = velocity;
    s.targetPitch = pitch;
    s.pitchFraction = fraction;
    // With portamento on, the note starts at the last note-on's pitch and glides from there.
    // lastPitch is updated even when portamento is off.
    s.pitch = (portamentoOn && lastPitch != kNoPitch) ? lastPitch : pitch;
    lastPitch = pitch;

    s.held = true;
    ++stampCounter;
    s.stamp = stampCounter;
    s.vibratoDelay = 2 * voice.vibratoDelay();

    // Only the carrier's release register is set back to the held image before the new note.
    write (0xE0 + carrierOf (c), releaseImage (1, false));

    writeLevels (c);
    writePitch (c);
    // If the voice has a vibrato delay, amPmValue gives 0 here, and AM/PM waits for the delay to
    // end.
    write (0x18 + k, selectBit (c) | amPmValue (c));

    if (wasKeyed)
    {
        s.retrigger = true;
    }
    else
    {
        s.keyed = true;
        writeKeys (k);
    }
}

// Every held slot playing this note is released. The release image is written before the key-off.
void Firmware::noteOff (int note)
{
    for (int c = 0; c < kChannels; ++c)
    {
        Slot& s = slots[std::size_t (c)];
        if (!s.held || s.note != note)
            continue;
        s.held = false;
        s.retrigger = false;
        writeReleaseImage (c, sustainOn || sustainPedal);
        s.keyed = false;
        writeKeys (pairOf (c));
    }
}

void Firmware::allNotesOff()
{
    // noteOff releases every slot with that note, so later slots with the same note are no longer
    // held and are skipped.
    for (int c = 0; c < kChannels; ++c)
        if (slots[std::size_t (c)].held)
            noteOff (slots[std::size_t (c)].note);
}

void Firmware::clockSample()
{
    for (int c = 0; c < kChannels; ++c)
    {
        Slot& s = slots[std::size_t (c)];
        // This sends the key-on that noteOn deferred after stealing a keyed channel, one sample
        // later.
        if (!s.retrigger)
            continue;
        s.keyed = true;
        s.retrigger = false;
        writeKeys (pairOf (c));
    }

    // The post-increment ticks on the call where the counter stood at 744, which is once every 745
    // calls. The counter then goes back to 0.
    const int delayT = delayTickCounter++;
    if (delayT >= kDelayTickSamples - 1)
    {
        delayTickCounter = 0;
        for (int c = 0; c < kChannels; ++c)
        {
            Slot& s = slots[std::size_t (c)];
            // When a delay reaches 0, the channel gets its AM/PM image and vibrato starts.
            if (s.vibratoDelay > 0 && --s.vibratoDelay == 0)
                write (0x18 + pairOf (c), selectBit (c) | amPmValue (c));
        }
    }

    const int glideT = glideTickCounter++;
    if (glideT >= kGlideTickSamples - 1)
    {
        glideTickCounter = 0;
        glideTick();
    }
}

// Example: with glideTickCounter at 0 the glide tick falls on call 449, so 448 calls are quiet.
// With delayTickCounter at 0 and a shortest delay of 2, expiry is 745 + 745 = 1490, so 1489 calls
// are quiet.
std::uint64_t Firmware::quietClocks() const
{
    // A tick counter at t reaches its tick on clock (period - t) from now
    // (counting from 1), and then every period clocks.
    std::uint64_t quiet = kForever;
    int shortestDelay = 0;
    for (const Slot& s : slots)
    {
        if (s.retrigger)
            return 0;
        if (s.vibratoDelay > 0 && (shortestDelay == 0 || s.vibratoDelay < shortestDelay))
            shortestDelay = s.vibratoDelay;
        // Only a started note that has not reached its target is gliding.
        if (s.note >= 0 && s.pitch != s.targetPitch)
            quiet = std::uint64_t (kGlideTickSamples - glideTickCounter) - 1;
    }
    if (shortestDelay > 0)
    {
        const std::uint64_t expiry = std::uint64_t (kDelayTickSamples - delayTickCounter)
                                   + std::uint64_t (kDelayTickSamples) * std::uint64_t (shortestDelay - 1);
        quiet = std::min (quiet, expiry - 1);
    }
    return quiet;
}

void Firmware::skipQuietClocks (std::uint64_t n)
{
    // Example: counter 700 and n = 100 give 800, which is one delay tick passed and a counter of
    // 55. Glide ticks skipped inside n move no slot, because no slot is gliding when n can reach
    // them.
    n = std::min (n, quietClocks());
    // Each counter runs 0 ... period - 1 and ticks as it wraps.
    const std::uint64_t delay = std::uint64_t (delayTickCounter) + n;
    const std::uint64_t delayTicks = delay / kDelayTickSamples;
    delayTickCounter = int (delay % kDelayTickSamples);
    glideTickCounter = int ((std::uint64_t (glideTickCounter) + n) % kGlideTickSamples);
    for (Slot& s : slots)
        if (s.vibratoDelay > 0)
            s.vibratoDelay -= int (delayTicks); // fewer ticks than any delay has left
}

void Firmware::glideTick()
{
    for (int c = 0; c < kChannels; ++c)
    {
        Slot& s = slots[std::size_t (c)];
        // Example: gliding from note 60 (1920) to note 62 (1984) takes steps of 12, and the sixth
        // tick clamps at 1984.
        if (s.note < 0 || s.pitch == s.targetPitch)
            continue;
        if (s.pitch < s.targetPitch)
            s.pitch = std::min (s.pitch + kGlideStep, s.targetPitch);
        else
            s.pitch = std::max (s.pitch - kGlideStep, s.targetPitch);
        writePitch (c);
    }
}

// Both channels of every pair get the same image. The first write has bit 7 clear, for the even
// channel, and the second has it set, for the odd.
void Firmware::setVibrato (bool on)
{
    vibratoOn = on;
    const int x = amPmImage();
    for (int k = 0; k < kChannels / 2; ++k)
    {
        write (0x18 + k, x);
        write (0x18 + k, 0x80 | x);
    }
}

void Firmware::writeAllReleaseImages()
{
    const bool sustained = sustainOn || sustainPedal;
    for (int c = 0; c < kChannels; ++c)
        writeReleaseImage (c, sustained);
}

// Either sustain source turns sustain on, and the same image goes to every channel.
void Firmware::setSustain (bool on)
{
    sustainOn = on;
    writeAllReleaseImages();
}

void Firmware::setSustainController (bool on)
{
    sustainPedal = on;
    writeAllReleaseImages();
}

// The reverb bit lives in the level registers, so those are rewritten.
void Firmware::setReverb (bool on)
{
    reverbOn = on;
    for (int c = 0; c < kChannels; ++c)
        writeLevels (c);
}

void Firmware::setPortamento (bool on)
{
    portamentoOn = on;
}

void Firmware::applyBend (int offset)
{
    // An unchanged offset writes nothing.
    if (offset == bendOffset)
        return;
    bendOffset = offset;
    for (int c = 0; c < kChannels; ++c)
        writePitch (c);
}

void Firmware::setPitchBend (int value14)
{
    // Only the top 7 bits count: 8192 gives 0, 0 gives -64, and 16383 gives +64. With a range of
    // 12, 64 * 12 / 2 = 384, which is 12 semitones in 1/32 steps.
    const int coarse = std::clamp (value14, 0, 16383) >> 7;
    bendValue = coarse == 127 ? 64 : coarse - 64;
    applyBend ((bendValue * bendRange) / 2);
}

void Firmware::setBendRange (int semitones)
{
    // The stored bend position is applied again at the new range.
    bendRange = std::clamp (semitones, 0, 12);
    applyBend ((bendValue * bendRange) / 2);
}

void Firmware::setTuning (int steps)
{
    // ±16 in 1/32 semitone is at most half a semitone either way.
    tuning = std::clamp (steps, -16, 16);
    for (int c = 0; c < kChannels; ++c)
        writePitch (c);
}

} // namespace pss
