#include "FactoryBank.h"

namespace pss::rom
{

namespace
{
    // Slots whose voice has not been designed yet hold the INIT voice.
    constexpr std::array<VoiceRecord, kBankSize> buildPresets()
    {
        std::array<VoiceRecord, kBankSize> bank {};
        for (auto& v : bank)
            v = voice::initVoice();

        // 00 Synth Brass: feedback 7, vibrato switch on.
        bank[0] = makeVoice ({ 0x01, 0x01, 0x1C, 0x14, 0x47, 0x00, 0x27, 0x2F, 0x0B, 0x15, 0x00, 0x00,
                               0x17, 0x0A, 0x78, 0x28, 0x9F, 0x0B, 0x2E, 0xF3, 0xF6, 0x00, 0x00, 0x80 });
        // 03 Piano 1: rate scaling 2 on both operators, waveforms 3 and 1.
        bank[3] = makeVoice ({ 0x03, 0x01, 0x24, 0x0B, 0xF5, 0x56, 0xBF, 0xBA, 0x0C, 0x0C, 0xCC, 0x4C,
                               0x06, 0x05, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0xF4, 0xF4, 0x00, 0x00, 0x00 });
        // 99 Sine Wave: OP1 silent, vibrato delay 11.
        bank[99] = makeVoice ({ 0x01, 0x01, 0x7F, 0x0D, 0x00, 0xB9, 0x3F, 0x3F, 0x01, 0x01, 0x00, 0x00,
                                0x08, 0x08, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0x55, 0x55, 0x0B, 0x00, 0x00 });
        return bank;
    }
} // namespace

const std::array<VoiceRecord, kBankSize> kPresets = buildPresets();

const std::array<const char*, kBankSize> kPresetNames {
    "Synth Brass", "Jazz Organ", "Pipe Organ 1", "Piano 1", "Harpsichord 1",
    "Electric Piano 1", "Celesta", "Vibraphone", "Marimba 1", "Steel Drum 1",
    "Violin 1", "Cello", "Jazz Guitar", "Rock Guitar 1", "Wood Bass 1",
    "Trumpet", "Trombone", "Horn", "Soprano Sax", "Clarinet",
    "Flute", "Oboe", "Harmonica", "Whistle", "Music Box",
    "Honky-Tonk Piano", "Toy Piano", "Transistor Organ", "Tremolo Organ", "Small Church Organ",
    "Funky Clavi", "Accordion", "Glockenspiel", "Hawaiian Guitar", "Banjo",
    "Bowed Bass", "Acoustic Guitar", "Harp", "Picked Bass", "Slap Bass",
    "Ukulele", "Strings", "Alpenhorn", "Bagpipe", "Mute Trumpet",
    "Tenor Sax", "Jug", "Panflute", "Ice Block", "Reed Organ",
    "Electronic Organ", "Pipe Organ 2", "Piano 2", "Harpsichord 2", "Electric Piano 2",
    "Glass Celesta", "Bandoneon", "Street Organ", "Synth Bass", "Marimba 2",
    "Steel Drum 2", "Chimes", "Tubular Bells", "Hand Bell", "Carillon",
    "Synth Tom", "Timpani", "Violin 2", "Mute Guitar", "Tremolo Guitar",
    "Rock Guitar 2", "Pedal Steel Guitar", "12String Guitar", "Classic Guitar", "Mandolin",
    "Sitar", "Koto", "Shamisen", "Jamisen", "Mute Bass",
    "Electric Bass", "Wood Bass 2", "Electric Trumpet", "Wow Trumpet", "Tuba",
    "Alto Sax", "Bass Clarinet", "Bassoon", "Recorder", "Ocarina",
    "Piccolo", "Samba Whistle", "Brass Ensemble", "Woodwind Ensemble", "Human Voice 1",
    "Human Voice 2", "Human Chorus", "Kazoo", "Musical Saw", "Sine Wave",
};

} // namespace pss::rom
