#pragma once

#include "VoiceRender.h"

#include <array>
#include <vector>

// What a voice designer wants to know of one note of a voice, measured from the
// rendered audio alone (no knowledge of the voice record): its loudness, its
// envelope, its spectrum, its pitch as a listener would name it, and its motion.
namespace voicesheet
{

// The notes every voice is measured at, so that any two voices can be compared.
constexpr std::array<int, 3> kSurveyNotes { 36, 60, 84 }; // C2, C4, C6
constexpr int kSurveyCount = (int) kSurveyNotes.size();

constexpr int kBands = 22;          // third-octave bands from an octave below the note to 64 times it
constexpr int kSnapshots = 3;       // spectrum snapshots: 60 ms, 0.5 s, just before the key-up
constexpr int kHarmonics = 12;
constexpr double kLfoHz = 5.6;      // the chip's LFO: vibrato and tremolo run at this rate
constexpr double kAnalysisHop = 1024.0 / 48000.0; // seconds between pitch-track frames (at 48 kHz)
constexpr float kFloorDb = -60.0f;  // envelopes and bands are compared down to this far below their peak

struct NoteFeatures
{
    int note = 60;

    // Loudness after ITU-R BS.1770 K-weighting, in LUFS. The voice's figure is the
    // loudest 400 ms (EBU "momentary" maximum): for a held sound that is its held
    // level; for a short one the window integrates the whole event, as the ear does.
    float loudness = -100;
    float loudness100 = -100; // loudest 100 ms, for comparing short hits

    // Envelope, from 5 ms RMS frames of the single note.
    float attack = 0;   // s to come within 1 dB of the held part's loudest frame
    float decay20 = 0;  // s from that frame to 20 dB below it while held (NaN if it never falls so far)
    float sustain = 0;  // dB at the key-up relative to the loudest frame
    float release = 0;  // s after the key-up to fall 40 dB (NaN if it never does)
    float swell = 0;    // dB the level still grows after 100 ms: the loudest frame of the hold over the level at 100 ms
    std::vector<float> envelope; // dB re the loudest frame, 20 ms frames over the whole rendering, floored

    // Spectrum.
    float centroidEarly = 0;      // power-weighted spectral centroid at 60 ms, in multiples of the note's frequency
    float centroidLate = 0;       // the same just before the key-up (0 if silent by then)
    std::vector<float> brightness; // spectral centroid per pitch-track frame, in multiples of the note (NaN where inaudible)
    float brightnessFall = 0;     // octaves the centroid falls from 30..100 ms to 300..400 ms (negative: it rises)
    float brightnessRise = 0;     // octaves the centroid rises from 30..100 ms to the last 250 ms of the hold
    float sweep = 0;              // octaves the centroid falls from 30..100 ms to the last frame within 20 dB of the peak
    float sweepTime = 0;          // s: when that last frame is
    float overtones = 0;          // median centroid over 0.4..0.6 s (1 = a sine on the note; 0 if inaudible by then)
    float inharmonicity = 0;      // 0..1: share of the partials' power off the harmonic series of the tracked pitch
    std::array<float, kHarmonics> harmonics {}; // dB of harmonics 1..12 of the note at 0.25 s, re the strongest
    std::array<std::array<float, kBands>, kSnapshots> bands {}; // dB re the loudest band of the note, floored

    // Pitch, from a subharmonic-summation track over the spectral peaks, with the
    // peaks A-weighted (a quiet sub-bass sine does not capture the pitch, as it does
    // not for a listener) so that a missing fundamental, an octave-heavy spectrum
    // and inharmonic partials are judged as a listener hears them.
    std::vector<float> pitchTrack; // cents re the note per frame (hop kAnalysisHop), NaN where no pitch
    float pitch = 0;       // median cents re the note over the voiced frames of the hold within 20 dB of the peak (NaN if none)
    float voiced = 0;      // share of the audible held frames that have a pitch
    float pitchStart = 0;  // median cents over 30..200 ms
    float pitchEnd = 0;    // median cents over the last 250 ms of the hold
    float vibrato = 0;     // cents, peak deviation of the pitch at the LFO rate
    float tremolo = 0;     // dB, peak deviation of the level at the LFO rate
    float motion = 0;      // dB, how much the strongest harmonics' levels move (beating, wobble), RMS
};

// One rendering, analysed. note is the MIDI note it plays.
NoteFeatures analyse (const Rendering& rendering, int note);

// How far apart two voices sound, from their features at the survey notes, in dB
// (0 = the same sound): the RMS difference of their level envelopes and note-relative
// spectra (so loudness alone does not count, an octave shift does), with their
// vibrato (5 cents count as 1 dB) and tremolo added in quadrature.
float distance (const std::array<NoteFeatures, kSurveyCount>& a, const std::array<NoteFeatures, kSurveyCount>& b);

double noteHz (int note);

} // namespace voicesheet
