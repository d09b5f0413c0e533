#include "TechnoBank.h"

namespace pss::techno
{

namespace
{
    // Slots whose voice has not been designed yet hold the INIT voice.
    constexpr std::array<VoiceRecord, kBankSize> buildPresets()
    {
        std::array<VoiceRecord, kBankSize> bank {};
        for (auto& v : bank)
            v = voice::initVoice();

        // 00 LATELY STYLE: rate scaling 1, OP1 detune +2, waveform 3 on OP1.
        bank[0] = makeVoice ({ 0x21, 0x01, 0x1E, 0x0C, 0x00, 0x00, 0x7F, 0x7F, 0x26, 0x14, 0xCA, 0x0C,
                               0x5A, 0x29, 0x60, 0x00, 0x9F, 0x0B, 0x2E, 0x06, 0x06, 0x00, 0x00, 0x00 });
        return bank;
    }

    constexpr std::uint8_t kSubDown = 0x04;
    constexpr std::uint8_t kPortaSubDown = 0x06;
    constexpr std::uint8_t kReverb = 0x01;
    constexpr std::uint8_t kPorta = 0x02;

    constexpr std::array<std::uint8_t, kBankSize> buildSwitches()
    {
        std::array<std::uint8_t, kBankSize> s {};
        for (int i : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 15, 16, 17, 18 })
            s[(std::size_t) i] = kSubDown;
        for (int i : { 8, 13, 14 })
            s[(std::size_t) i] = kPortaSubDown;
        for (int i : { 33, 43, 52, 53, 54, 55, 79, 80, 81, 82, 96, 97, 99 })
            s[(std::size_t) i] = kReverb;
        for (int i : { 63, 68, 69, 70, 71, 73, 83 })
            s[(std::size_t) i] = kPorta;
        return s;
    }
} // namespace

const std::array<VoiceRecord, kBankSize> kPresets = buildPresets();

const std::array<std::uint8_t, kBankSize> kSwitches = buildSwitches();

const std::array<const char*, kBankSize> kNames {
    "LATELY STYLE", "ACID FM", "ACID SQUARE", "MORVA FM", "ELECTRO BASS",
    "WAH BASS", "DIRTY WOBBLE", "CRUNCH BASS", "PHASE BASS", "SNAP BASS",
    "GROWL OCT DOWN", "GRIT 3-2 BASS", "SWELL BASS", "OVERMOD BASS", "PULSE ACID",
    "CLANK BASS", "VOWEL BASS", "STAIR BASS", "OPLL BASS", "FM BRASS HIT",
    "CRUNCH STAB", "FIFTH STAB", "RASP STAB", "CLANG STAB", "RAVE STAB",
    "BUZZ BLIPP", "SIX FIVE STAB", "SYNBAL DRONE", "SYN12 STAB", "NINE ONE STAB",
    "BRASSY DOODAD", "DIVE STAB", "INDUSTRIAL HIT", "SCRAP METAL", "TREMOLO STAB",
    "SWELL STAB", "HOLLOW STAB", "TIN HIT", "FM PLUCK", "TINE PLUCK",
    "16BIT PLUCK", "BITE PLUCK", "FORMANT PLUCK", "SCI PING", "CHORUS PLUCK",
    "RING PLUCK", "DRIFT PLUCK", "VRC7 BUZZ", "FM BELL", "TUBE BELL",
    "CRYSTAL", "CLANG BELL", "BONG", "EXP CLANG", "JAVA METAL",
    "SEVEN TWO", "DARK BELL", "NOISE SNARE", "FM COWBELL", "SAW LEAD",
    "SQUARE LEAD", "SCREAM LEAD", "BLURB", "ZAV SCREAM", "SUDSY LEAD",
    "WUZZLE LEAD", "SQUARE BUZZ", "OVERDRIVE LEAD", "HOOVA", "OVERMOD LEAD",
    "6-1 LEAD", "HOOVER-ISH", "RING LEAD", "ZAP LEAD", "MID HARSH LEAD",
    "DARK DRONE", "METAL PAD", "FANTA PAD", "LOW SWELL", "SCIFI PAD",
    "SWEEP PAD", "EERIE DRONE", "STAIR DRONE", "PORTA SWELL", "LUOLA",
    "ROBOT VOWEL", "SHIMMER", "SYNBAL", "NOISE RISER", "ROBOT WARBLE",
    "INDEX SWELL", "DISTORT SWELL", "LOOSE SPRING", "SPACE RING", "ZORF",
    "LASER ZAP", "STATIC STORM", "RISING METAL", "GLITCH CHIRP", "UFO",
};

} // namespace pss::techno
