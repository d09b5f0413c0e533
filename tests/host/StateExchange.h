#pragma once

#include <string>

// A project moved between machines: one host saves Corvane's VST3 state with the sound it makes,
// another (the same plug-in built for another system) restores it and must play that sound.
// The exchange folder holds what the first one saved:
//   state.bin     the VST3 state as the host keeps it in a project
//   settings.txt  every parameter the host lists: index, name, normalised value, text
//   program.txt   the current program's number and name
//   audio.f32     a phrase played after saving: the first channel, 32-bit float, native byte order
// Both return a process exit status, with what differed on the standard error.
int saveExchangedState (const std::string& vst3Bundle, const std::string& folder);
int restoreExchangedState (const std::string& vst3Bundle, const std::string& folder);
