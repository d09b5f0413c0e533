#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Replacing a file so that whoever reads it, in any process, finds either the
// old contents or the new ones, complete, also after the writing process is
// killed or the machine loses power:
// - the new contents go to a hidden temporary file beside the target, created
//   exclusively (no other writer can share it), written and flushed to the disk;
// - the temporary file is renamed over the target in one step (never a delete
//   followed by a rename, which leaves a moment with no file at all), and the
//   folder is flushed, so the rename itself survives a power cut.
// A save killed halfway leaves its temporary file behind. Each replacement
// first clears such leftovers of the same target, but never one that a live
// save is still writing: on Linux and macOS saves hold a shared lock on the
// folder and the clearing needs it alone; on Windows a live save's file cannot
// be deleted while it is open, and only files older than a minute are tried.
namespace atomicFile
{

// Writes size bytes over target (creating the file, but not its folder). False, with the
// old file untouched, when anything failed.
bool replace (const juce::File& target, const void* data, std::size_t size);

// Deletes the temporary files that replacements of target left behind when they were
// killed, if no replacement of a file in that folder is running. Returns how many it
// deleted. replace calls it first; the tests call it alone.
int clearStaleTemporaries (const juce::File& target);

// Makes a folder with any missing parents; folders another process makes at the same moment
// count as made. Returns whether the folder is there.
bool createFolder (const juce::File& folder);

// Whether a file name is that of a temporary file of a replacement of target.
bool isTemporaryOf (const juce::File& target, const juce::String& fileName);

} // namespace atomicFile
