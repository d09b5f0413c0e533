#include "UserBank.h"

#include "SwitchWord.h"
#include "VoiceHex.h"

#include <chrono>
#include <optional>
#include <string>

namespace
{
    const char* const kAllowedNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.#/+&()!";
    constexpr int kMaxNameLength = 16;

    // A bank file is about 20 KB; anything far larger is not one, and is not read into memory.
    constexpr juce::int64 kMaxFileBytes = 4 * 1024 * 1024;

    juce::String readFileText (const juce::File& f)
    {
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
            digits = ! inString && c >= '0' && c <= '9' ? digits + 1 : 0;
            if (digits > kMaxDigits)
                return true;

            if (inString)
            {
                if (c == '\\')
                {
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
        result.reserve (text.size() + text.size() / 16);
        for (const char c : text)
        {
            if (c == '\r')
                continue;
            if (c == '\n')
                result += '\r';
            result += c;
        }
        return result;
    }

    // A few microseconds of spinning: far longer than any holder needs while it runs.
    constexpr int kSpinsBeforeGivingUp = 64;

    inline void spinPause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    struct Slot
    {
        juce::String name;
        pss::VoiceRecord voice;
        std::uint32_t switches = 0;
    };
} // namespace

const juce::String UserBank::kInitName { "INIT" };

UserBank::UserBank()
{
    names.fill (kInitName);
    voices.fill (pss::voice::initVoice());
}

juce::File UserBank::file()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Hollowmere")
        .getChildFile ("Corvane")
        .getChildFile ("User Bank.json");
}

void UserBank::reload()
{
    const auto root = parseBank (readFileText (file()));

    if (const auto* entries = root["slots"].getArray())
    {
        // Decode outside the lock; the audio thread may be waiting for it.
        std::array<std::optional<Slot>, kSlots> decoded;
        for (int i = 0; i < juce::jmin (entries->size(), kSlots); ++i)
        {
            const auto& entry = entries->getReference (i);
            const auto voice = voiceHex::decode (entry["voice"].toString());
            if (! voice)
                continue;

            const pss::SwitchWord switchWord { (bool) entry["reverb"], (bool) entry["portamento"], (int) entry["sub"] };
            decoded[(size_t) i] = Slot { cleanName (entry["name"].toString()), *voice, switchWord.packed() };
        }

        // Swapped in one slot at a time, so the replaced names are freed after the lock is released.
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            if (! decoded[i])
                continue;
            const juce::SpinLock::ScopedLockType sl (lock);
            std::swap (names[i], decoded[i]->name);
            voices[i] = decoded[i]->voice;
            switches[i] = decoded[i]->switches;
        }
    }

    ++revision;
}

void UserBank::save()
{
    // Copied one slot at a time: the audio thread never waits for more than one slot's copy.
    std::array<Slot, kSlots> copy;
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        copy[i] = { names[i], voices[i], switches[i] };
    }

    juce::Array<juce::var> slots;
    for (const auto& entry : copy)
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("name", entry.name);
        slot->setProperty ("voice", voiceHex::encode (entry.voice));
        const pss::SwitchWord switchWord { entry.switches };
        slot->setProperty ("reverb", switchWord.reverb());
        slot->setProperty ("portamento", switchWord.portamento());
        slot->setProperty ("sub", switchWord.sub());
        slots.add (juce::var (slot));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("format", "Corvane user bank");
    root->setProperty ("version", 1);
    root->setProperty ("slots", slots);

    const auto target = file();
    target.getParentDirectory().createDirectory();

    const auto text = withCrlfLineEnds (juce::JSON::toString (juce::var (root), false).toStdString());

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    if (auto out = temp.getFile().createOutputStream())
    {
        written = out->write (text.data(), text.size());
        out->flush();
        written = written && out->getStatus().wasOk();
    }

    // Only a completely written file may replace the old one: a full disk must not truncate
    // the bank, and the stream does not report a short write of its buffer, so the size tells.
    if (written && temp.getFile().getSize() == (juce::int64) text.size())
        temp.overwriteTargetFileWithTemporary();

    ++revision;
}

int UserBank::move (int slot, int delta)
{
    const int target = slot + delta;
    if (slot < 0 || slot >= kSlots || target < 0 || target >= kSlots)
        return slot;

    reload();
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (names[(size_t) slot], names[(size_t) target]);
        std::swap (voices[(size_t) slot], voices[(size_t) target]);
        std::swap (switches[(size_t) slot], switches[(size_t) target]);
    }
    save();
    return target;
}

void UserBank::swapIn (int slot, juce::String& name, const SlotVoice* voice)
{
    const auto i = (size_t) slot;
    const juce::SpinLock::ScopedLockType sl (lock);
    std::swap (names[i], name);
    if (voice != nullptr)
    {
        voices[i] = voice->voice;
        switches[i] = voice->switches;
    }
}

void UserBank::store (int slot, const juce::String& name, const pss::VoiceRecord& voice, std::uint32_t switchWord)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    auto cleaned = cleanName (name);
    const SlotVoice contents { voice, switchWord };
    swapIn (slot, cleaned, &contents);
    save();
}

void UserBank::rename (int slot, const juce::String& name)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    auto cleaned = cleanName (name);
    swapIn (slot, cleaned, nullptr);
    save();
}

void UserBank::erase (int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    auto init = kInitName;
    const SlotVoice empty { pss::voice::initVoice(), 0 };
    swapIn (slot, init, &empty);
    save();
}

juce::String UserBank::name (int slot) const
{
    juce::String copy;
    const juce::SpinLock::ScopedLockType sl (lock);
    copy = names[(size_t) juce::jlimit (0, kSlots - 1, slot)];
    return copy;
}

std::array<juce::String, UserBank::kSlots> UserBank::nameList() const
{
    std::array<juce::String, kSlots> copy;
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        copy[i] = names[i];
    }
    return copy;
}

UserBank::SlotVoice UserBank::slotVoice (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, kSlots - 1, slot);
    const juce::SpinLock::ScopedLockType sl (lock);
    return { voices[i], switches[i] };
}

std::optional<UserBank::SlotVoice> UserBank::trySlotVoice (int slot) const
{
    // Holders only copy or swap a slot, so the lock is normally free again within a fraction
    // of a microsecond. A holder that takes longer has lost its processor, and waiting for it
    // could cost a whole time slice: the caller is told to come back instead.
    bool taken = lock.tryEnter();
    if (! taken)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSpinsBeforeGivingUp && ! taken; ++i)
        {
            spinPause();
            taken = lock.tryEnter();
        }
        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
        auto longest = longestWaitNanos.load();
        while (waited > longest && ! longestWaitNanos.compare_exchange_weak (longest, waited)) {}
        if (! taken)
        {
            ++refusals;
            return std::nullopt;
        }
    }

    const auto i = (size_t) juce::jlimit (0, kSlots - 1, slot);
    const SlotVoice copy { voices[i], switches[i] };
    lock.exit();
    return copy;
}

juce::String UserBank::cleanName (const juce::String& text)
{
    const auto cleaned = text.trim().toUpperCase().retainCharacters (kAllowedNameCharacters);
    return cleaned.isEmpty() ? kInitName : cleaned.substring (0, kMaxNameLength);
}

int UserBank::firstInit() const
{
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        if (names[i] == kInitName)
            return (int) i;
    }
    return -1;
}
