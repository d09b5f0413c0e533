/*
 * Writes and reads the one-line voice format. format joins the prefix, the version, the hex voice,
 * a two-digit switch word and the cleaned name with single spaces. parse first checks the size and
 * UTF-8 of outside bytes, then consumes the trimmed text field by field and stops at the first
 * problem. Every refusal leaves line empty and carries a message, so a caller shows problem
 * whenever line is missing.
 */
#include "VoiceLine.h"

#include "UserBank.h"
#include "Utf8Text.h"
#include "VoiceHex.h"

namespace
{
    constexpr int kVoiceDigits = 2 * (int) pss::VoiceRecord::kSize;
    constexpr int kSwitchDigits = 2;

    // The bits a switch word may use: reverb, portamento and the two sub-octave bits.
    constexpr std::uint32_t kSwitchBits = 0x0F;

    ParsedVoiceLine refuse (const juce::String& problem)
    {
        return { std::nullopt, problem };
    }

    bool isHexDigit (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool allHex (const juce::String& text)
    {
        // An empty string counts as all hex; field only calls this after checking the length.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isHexDigit (*p))
                return false;
        return true;
    }

    bool isControl (juce::juce_wchar c)
    {
        // Besides C0 and C1 controls and DEL, the Unicode line and paragraph separators count, so
        // a name cannot smuggle in a second line in any of these forms.
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
    }
} // namespace

juce::String VoiceLine::format() const
{
    return juce::String (kPrefix) + juce::String (kVersion) + " " + voiceHex::encode (voice) + " "
           + juce::String::toHexString ((int) switches.packed()).paddedLeft ('0', kSwitchDigits) + " "
           + UserBank::cleanName (name);
}

ParsedVoiceLine VoiceLine::parse (const void* bytes, std::size_t size)
{
    // The size is checked before validation and conversion, so input over kMaxBytes is never
    // walked or turned into a string.
    if (size > kMaxBytes)
        return refuse ("This is far too long to be a voice line.");
    if (! utf8Text::isWellFormed (bytes, size))
        return refuse ("This text is not valid UTF-8.");
    return parse (juce::String::fromUTF8 (static_cast<const char*> (bytes), (int) size));
}

ParsedVoiceLine VoiceLine::parse (const juce::String& input)
{
    // Counted in UTF-8 bytes, so both overloads share one limit.
    if (input.getNumBytesAsUTF8() > kMaxBytes)
        return refuse ("This is far too long to be a voice line.");

    const auto text = input.trim();
    if (! text.startsWith (kPrefix))
        return refuse ("This is not a Corvane voice line: it does not begin with \"corvane-voice/\".");

    auto rest = text.substring ((int) std::strlen (kPrefix));
    const auto version = rest.upToFirstOccurrenceOf (" ", false, false);
    // version is everything up to the first space, or the whole rest when there is none; the
    // mismatch message quotes at most 8 characters of it.
    if (version != juce::String (kVersion))
        return refuse ("This voice line has version \"" + version.substring (0, 8)
                       + "\"; this Corvane reads version " + juce::String (kVersion) + ".");
    rest = rest.substring (version.length());

    // Each field after the prefix follows exactly one space.
    auto field = [&rest] (int length) -> std::optional<juce::String>
    {
        if (! rest.startsWithChar (' '))
            return std::nullopt;
        // e.g. for length 2 and rest " 05 Pad", value is "05" and after is " Pad"; a shorter rest
        // gives a short value and is refused.
        const auto value = rest.substring (1, 1 + length);
        const auto after = rest.substring (1 + length);
        if (value.length() != length || ! allHex (value) || ! (after.isEmpty() || after.startsWithChar (' ')))
            return std::nullopt;
        rest = after;
        return value;
    };

    const auto voiceDigits = field (kVoiceDigits);
    if (! voiceDigits)
        return refuse ("The voice must be 64 hexadecimal digits after the version, set off by single spaces.");
    const auto voice = voiceHex::decode (*voiceDigits);
    if (! voice)
        return refuse ("The voice must be 64 hexadecimal digits.");

    const auto switchDigits = field (kSwitchDigits);
    if (! switchDigits)
        return refuse ("The switches must be 2 hexadecimal digits after the voice.");
    const auto word = (std::uint32_t) switchDigits->getHexValue32();
    const pss::SwitchWord switches { word };
    // e.g. "1f" sets bit 4, outside kSwitchBits, and is refused; in-range bits still fail when the
    // sub-octave choice exceeds kHighestSub.
    if ((word & ~kSwitchBits) != 0 || switches.sub() > pss::SwitchWord::kHighestSub)
        return refuse ("The switches \"" + *switchDigits + "\" are not a valid switch word.");

    // The whole line was trimmed, so a name made only of spaces has already gone, leaving nothing
    // after the switches.
    if (! rest.startsWithChar (' ') || rest.length() < 2)
        return refuse ("The voice line has no name after its switches.");
    const auto name = rest.substring (1);
    if (name.startsWithChar (' '))
        return refuse ("The name must follow the switches after exactly one space.");
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControl (*p))
            return refuse ("The voice line holds more than one line, or control characters.");
    // length counts characters, not bytes, so a 16-character name may take more than 16 bytes.
    if (name.length() > kMaxNameLength)
        return refuse ("The name is longer than " + juce::String (kMaxNameLength) + " characters.");

    return { VoiceLine { name, *voice, switches }, {} };
}
