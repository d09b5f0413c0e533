#pragma once

#include "Model.h"
#include "VoiceLine.h"

#include <juce_core/juce_core.h>

namespace editor
{

// The voice the editor plays, as it would be saved or shared: the edit buffer with
// the current vibrato and sustain switches in its byte 23, the current reverb,
// portamento and sub-octave switches, and the current voice's name.
VoiceLine currentVoice (const Model&);

// Plays the voice a text holds, when it is a voice line, at once and as the edit
// buffer (SAVE keeps it). Returns why the text was refused, or an empty string;
// refused text changes nothing.
juce::String pasteVoice (Model&, const juce::String& text);

} // namespace editor
