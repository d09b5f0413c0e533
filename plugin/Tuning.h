#pragma once

#include "TuningTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The tuning an instance plays, as the musician chose it: a Scala scale (.scl) and a keyboard
// mapping (.kbm), each kept as the text and the name of the file it came from, never as a
// path, so a project moved to another machine sounds the same. Either may be missing: without
// a mapping the scale keeps middle C where it is; a mapping without a scale lays out the
// twelve-tone equal scale; without both it is the keyboard's own 12-tone equal temperament,
// which the firmware plays through its ROM table. The table is built from the texts whenever
// they are read, so a text is only ever held together with the table it gives.
class Tuning
{
public:
    // One Scala file as it was loaded.
    struct Source
    {
        juce::String name; // the file's name, without its folder
        juce::String text;
        bool operator== (const Source&) const = default;
    };

    // 12-tone equal.
    Tuning() = default;

    // The tuning with another scale or mapping, the rest kept; nothing, with the refusal in
    // problem ("name.scl, line 7: expected a pitch in cents or a ratio"), when its text is refused.
    std::optional<Tuning> withScale (const Source&, juce::String& problem) const;
    std::optional<Tuning> withMapping (const Source&, juce::String& problem) const;
    Tuning withoutMapping() const;

    // The text of a Scala file, or nothing, with the refusal in problem: a file that is missing or
    // larger than the reader takes is not read at all. Text that is not UTF-8 is taken as Latin-1.
    static std::optional<Source> read (const juce::File&, juce::String& problem);

    bool isTwelveToneEqual() const { return ! scale && ! mapping; }
    const std::optional<Source>& scaleSource() const { return scale; }
    const std::optional<Source>& mappingSource() const { return mapping; }

    // The keys' pitches; null for 12-tone equal.
    const pss::TuningTable* table() const { return built ? &*built : nullptr; }

    // What the editor shows: the scale's description (its file name when it has none), or
    // "12-tone equal"; with a mapping alone, the mapping's file name after it.
    juce::String name() const;

    // The name with the files it came from, one per line.
    juce::String details() const;

    // The saved state's child for this tuning; an invalid tree for 12-tone equal.
    juce::ValueTree toState() const;

    // The tuning a saved state's child holds: 12-tone equal when the tree is invalid, or when
    // any of its texts is refused.
    static Tuning fromState (const juce::ValueTree&);

    static const juce::Identifier kStateType;

    bool operator== (const Tuning& other) const { return scale == other.scale && mapping == other.mapping; }

private:
    static std::optional<Tuning> make (const std::optional<Source>& scale, const std::optional<Source>& mapping,
                                       juce::String& problem);

    std::optional<Source> scale, mapping;
    juce::String description;               // the scale's description line
    std::optional<pss::TuningTable> built;  // none for 12-tone equal
};
