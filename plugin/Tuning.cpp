/*
 * Turns Scala scale and keyboard-mapping texts into a playable Tuning. read loads one file into a
 * Source (a name plus its text), and make parses whichever texts are present and builds the key
 * table from them. withScale, withMapping and withoutMapping all rebuild through make with one
 * part replaced. toState stores each file name with its text in Base64, and fromState decodes them
 * and sends them through make again, so a restored tuning is rebuilt from its texts and never
 * taken from a stored table.
 */
#include "Tuning.h"

#include "KeyboardMapping.h"
#include "ScalaReader.h"
#include "Scale.h"
#include "Utf8Text.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The texts are kept as their UTF-8 in Base64. As plain attributes every line break would
    // be a character reference, and the framework's XML reader grows its string once per
    // reference, which takes minutes for a long file; Base64 needs none.
    const juce::Identifier kScaleName { "scaleName" };
    const juce::Identifier kScaleText { "scale" };
    const juce::Identifier kMappingName { "mappingName" };
    const juce::Identifier kMappingText { "mapping" };

    const char* const kTwelveToneName = "12-tone equal";

    // The scale a mapping without a scale lays out.
    const char* const kTwelveToneScale = "12-tone equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";

    juce::String refusal (const Tuning::Source& source, const pss::ScalaReader::Error& error)
    {
        return source.name + ", " + juce::String (error.message());
    }

    // Bytes as text: UTF-8 when they are that (a leading byte-order mark dropped), else Latin-1,
    // one character per byte, as older Scala files were written.
    juce::String textOf (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const unsigned char*> (bytes.getData());
        std::size_t size = bytes.getSize();
        // The check runs over the whole block: the three byte-order-mark bytes are well-formed
        // UTF-8 themselves, so a file that starts with them still takes this branch.
        if (utf8Text::isWellFormed (data, size))
        {
            if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
            {
                data += 3;
                size -= 3;
            }
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
        }
        // Each byte is widened to the code point of the same number, so a lone 0xE9, which is not
        // UTF-8, becomes U+00E9. read has already refused zero bytes, so no byte here ends the
        // text early.
        std::vector<juce::juce_wchar> characters (data, data + size);
        // The terminating zero marks where the UTF-32 pointer's text ends.
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    }

    juce::String toBase64 (const juce::String& text)
    {
        const auto utf8 = text.toRawUTF8();
        // A juce::String's UTF-8 ends at its terminating zero, so strlen measures the whole text.
        return juce::Base64::toBase64 (utf8, std::strlen (utf8));
    }

    // Nothing for text that is not Base64 of well-formed UTF-8.
    std::optional<juce::String> fromBase64 (const juce::String& base64)
    {
        juce::MemoryOutputStream bytes;
        // A failed decode and decoded bytes that are not UTF-8 are treated alike; fromState then
        // falls back to 12-tone equal.
        if (! juce::Base64::convertFromBase64 (bytes, base64) || ! utf8Text::isWellFormed (bytes.getData(), bytes.getDataSize()))
            return std::nullopt;
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());
    }
} // namespace

const juce::Identifier Tuning::kStateType { "TUNING" };

std::optional<Tuning> Tuning::make (const std::optional<Source>& scale, const std::optional<Source>& mapping,
                                    juce::String& problem)
{
    pss::ScalaReader::Error error;

    // Left empty only when neither a scale nor a mapping is given, which leaves the tuning without
    // a table.
    std::optional<pss::Scale> parsedScale;
    if (scale)
    {
        parsedScale = pss::Scale::parse (scale->text.toStdString(), error);
        if (! parsedScale)
        {
            problem = refusal (*scale, error);
            return std::nullopt;
        }
    }
    else if (mapping)
    {
        // A mapping on its own is laid over the built-in twelve-tone text, so the mapping still
        // has a scale to place on the keys.
        parsedScale = pss::Scale::parse (kTwelveToneScale, error);
    }

    // Used when there is no mapping, so a scale alone is laid out on the standard keyboard.
    std::optional<pss::KeyboardMapping> parsedMapping = pss::KeyboardMapping::standard();
    if (mapping)
    {
        parsedMapping = pss::KeyboardMapping::parse (mapping->text.toStdString(), error);
        if (! parsedMapping)
        {
            problem = refusal (*mapping, error);
            return std::nullopt;
        }
    }

    Tuning tuning;
    tuning.scale = scale;
    tuning.mapping = mapping;
    // The description and the table are set only when a scale was parsed; with neither part, built
    // stays empty and table() returns null.
    if (parsedScale)
    {
        // Trimmed so that a blank description line counts as empty, and name() then falls back to
        // the file name.
        tuning.description = juce::String::fromUTF8 (parsedScale->description().c_str()).trim();
        tuning.built = pss::TuningTable::build (*parsedScale, *parsedMapping);
    }
    return tuning;
}

std::optional<Tuning> Tuning::withScale (const Source& source, juce::String& problem) const
{
    return make (source, mapping, problem);
}

std::optional<Tuning> Tuning::withMapping (const Source& source, juce::String& problem) const
{
    return make (scale, source, problem);
}

Tuning Tuning::withoutMapping() const
{
    juce::String problem;
    // The mapping is dropped, so only the scale's text can be refused; if it were, value_or gives
    // 12-tone equal.
    return make (scale, std::nullopt, problem).value_or (Tuning());
}

std::optional<Tuning::Source> Tuning::read (const juce::File& file, juce::String& problem)
{
    const auto name = file.getFileName();
    if (! file.existsAsFile())
    {
        problem = name + " could not be found.";
        return std::nullopt;
    }
    // The reader stops at this length; a longer file is no Scala file and is not read.
    if (file.getSize() > (juce::int64) pss::ScalaReader::kMaxTextLength)
    {
        problem = name + " is larger than a Scala file may be (" + juce::String (pss::ScalaReader::kMaxTextLength)
                  + " bytes).";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        problem = name + " could not be read.";
        return std::nullopt;
    }

    // Text ends at a zero byte; the rest of such a file would be lost, so it is refused.
    const auto* data = static_cast<const char*> (bytes.getData());
    for (std::size_t i = 0, line = 1; i < bytes.getSize(); ++i)
    {
        if (data[i] == 0)
        {
            problem = name + ", line " + juce::String ((int) line) + ": the line holds a zero byte";
            return std::nullopt;
        }
        line += data[i] == '\n' ? 1 : 0;
    }

    // Only the file name is kept, never the folder.
    return Source { name, textOf (bytes) };
}

juce::String Tuning::name() const
{
    if (scale)
        return description.isNotEmpty() ? description : scale->name;
    // A mapping alone is shown after the 12-tone name, as in "12-tone equal, name.kbm".
    if (mapping)
        return juce::String (kTwelveToneName) + ", " + mapping->name;
    return kTwelveToneName;
}

juce::String Tuning::details() const
{
    auto text = name();
    if (scale)
        text << "\nScale: " << scale->name;
    if (mapping)
        text << "\nKeyboard mapping: " << mapping->name;
    return text;
}

juce::ValueTree Tuning::toState() const
{
    // An invalid tree means the saved state carries no tuning child at all.
    if (isTwelveToneEqual())
        return {};
    juce::ValueTree tree (kStateType);
    if (scale)
    {
        tree.setProperty (kScaleName, scale->name, nullptr);
        tree.setProperty (kScaleText, toBase64 (scale->text), nullptr);
    }
    if (mapping)
    {
        tree.setProperty (kMappingName, mapping->name, nullptr);
        tree.setProperty (kMappingText, toBase64 (mapping->text), nullptr);
    }
    return tree;
}

Tuning Tuning::fromState (const juce::ValueTree& tree)
{
    if (! tree.hasType (kStateType))
        return {};
    // Any one text that does not decode makes the whole tuning 12-tone equal, even when the other
    // text is fine.
    bool readable = true;
    auto sourceOf = [&] (const juce::Identifier& nameId, const juce::Identifier& textId) -> std::optional<Source>
    {
        // A missing text property means that part is absent, even when its name property is
        // present.
        if (! tree.hasProperty (textId))
            return std::nullopt;
        const auto text = fromBase64 (tree.getProperty (textId).toString());
        readable = readable && text.has_value();
        // The Source is still formed with empty text when decoding failed; readable being false
        // discards it at the end.
        return Source { tree.getProperty (nameId).toString(), text.value_or (juce::String()) };
    };
    const auto scaleSource = sourceOf (kScaleName, kScaleText);
    const auto mappingSource = sourceOf (kMappingName, kMappingText);
    juce::String problem;
    return readable ? make (scaleSource, mappingSource, problem).value_or (Tuning()) : Tuning();
}
