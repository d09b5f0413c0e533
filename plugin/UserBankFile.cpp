/*
 * Converts the bank between its JSON file and Contents. read loads the text, refusing a missing or
 * oversized file, and screens it before the framework's parser sees it. parse then takes at most
 * kSlots entries of the "slots" array and keeps each one whose voice decodes. write builds the
 * same layout with a format name and version, turns line ends into CR LF and replaces the file
 * atomically.
 */
#include "UserBankFile.h"

#include "AtomicFile.h"
#include "SwitchWord.h"
#include "UserBank.h"
#include "VoiceHex.h"

#include <string>

namespace userBankFile
{
namespace
{
    juce::String readFileText (const juce::File& f)
    {
        // The empty text returned here holds no "slots" array, so parse refuses it.
        if (f.getFullPathName().isEmpty() || ! f.existsAsFile() || f.getSize() > kMaxFileBytes)
            return {};
        return f.loadFileAsString();
    }

    // What the framework's JSON parser cannot take safely: it recurses once per nesting level,
    // so deeply nested brackets would exhaust the stack, and it gathers a number's digits in a
    // 64-bit integer without a bound, so a long run of digits overflows it. A bank nests three
    // levels deep and its numbers have one digit.
    constexpr int kMaxNesting = 32;
    constexpr int kMaxDigits = 18;

    bool parserCannotTake (const juce::String& text)
    {
        int depth = 0;
        int digits = 0;
        bool inString = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // The run resets at any other character and is never counted inside strings, so a
            // 19-digit run outside a string is refused while digits inside a name are not.
            digits = ! inString && c >= '0' && c <= '9' ? digits + 1 : 0;
            if (digits > kMaxDigits)
                return true;

            if (inString)
            {
                if (c == '\\')
                {
                    // The escaped character is skipped, so \" does not end the string.
                    if ((++p).isEmpty())
                        break;
                }
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                if (++depth > kMaxNesting)
                    return true;
            }
            else if (c == ']' || c == '}')
                --depth;
        }
        return false;
    }

    juce::var parseBank (const juce::String& text)
    {
        return parserCannotTake (text) ? juce::var() : juce::JSON::parse (text);
    }

    // Every line end as CR LF, in one pass over the bytes (a bank is some 700 lines).
    std::string withCrlfLineEnds (const std::string& text)
    {
        std::string result;
        // One extra byte per 16 is reserved for the added CRs, so 16000 bytes reserve 17000.
        result.reserve (text.size() + text.size() / 16);
        for (const char c : text)
        {
            // Existing CRs are dropped first, so CR LF input becomes CR LF again rather than CR CR
            // LF.
            if (c == '\r')
                continue;
            if (c == '\n')
                result += '\r';
            result += c;
        }
        return result;
    }

} // namespace

std::optional<Contents> parse (const juce::String& text)
{
    const auto root = parseBank (text);
    const auto* entries = root["slots"].getArray();
    if (entries == nullptr)
        return std::nullopt;

    Contents contents;
    // Counts every entry in the array, even beyond kSlots: 120 entries give 120 here, though only
    // the first 100 are read.
    contents.entries = entries->size();
    for (int i = 0; i < juce::jmin (entries->size(), kSlots); ++i)
    {
        const auto& entry = entries->getReference (i);
        const auto voice = voiceHex::decode (entry["voice"].toString());
        // The slot stays empty, so reload and import leave the bank's own slot as it was.
        if (! voice)
            continue;

        // A missing field converts to false or zero.
        const pss::SwitchWord switchWord { (bool) entry["reverb"], (bool) entry["portamento"], (int) entry["sub"] };
        // Names are cleaned on the way in, so a hand-edited file still gives names in their stored
        // form.
        contents.slots[(size_t) i] = Slot { UserBank::cleanName (entry["name"].toString()), *voice, switchWord.packed() };
    }
    return contents;
}

std::optional<Contents> read (const juce::File& file)
{
    return parse (readFileText (file));
}

bool write (const juce::File& target, const std::array<Slot, kSlots>& slots)
{
    juce::Array<juce::var> entries;
    for (const auto& entry : slots)
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("name", entry.name);
        slot->setProperty ("voice", voiceHex::encode (entry.voice));
        const pss::SwitchWord switchWord { entry.switches };
        slot->setProperty ("reverb", switchWord.reverb());
        slot->setProperty ("portamento", switchWord.portamento());
        slot->setProperty ("sub", switchWord.sub());
        entries.add (juce::var (slot));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("format", "Corvane user bank");
    root->setProperty ("version", 1);
    root->setProperty ("slots", entries);

    // The parent folder is created first; if that fails, nothing is written.
    if (! atomicFile::createFolder (target.getParentDirectory()))
        return false;

    // With false the JSON is spread over several lines, one value per line.
    const auto text = withCrlfLineEnds (juce::JSON::toString (juce::var (root), false).toStdString());
    return atomicFile::replace (target, text.data(), text.size());
}

} // namespace userBankFile
