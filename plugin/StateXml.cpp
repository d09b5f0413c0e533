#include "StateXml.h"

#include "Utf8Text.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace
{

// The framework's XML parser recurses once per nested element, so a block of deeply nested
// elements would exhaust the stack. A state nests two levels deep; comments, CDATA sections
// and processing instructions are skipped whole, quoted attribute values too.
constexpr int kMaxStateNesting = 32;

bool nestsTooDeep (std::string_view text)
{
    int depth = 0;
    for (size_t i = text.find ('<'); i != std::string_view::npos; i = text.find ('<', i))
    {
        const auto rest = text.substr (i);
        std::string_view end = ">";
        if (rest.starts_with ("<!--"))
            end = "-->";
        else if (rest.starts_with ("<![CDATA["))
            end = "]]>";
        else if (rest.starts_with ("<?"))
            end = "?>";
        else if (rest.starts_with ("</"))
            --depth;
        else if (! rest.starts_with ("<!"))
        {
            // An opening tag: it nests unless it closes itself.
            char quote = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j)
            {
                const char c = text[j];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (j >= text.size())
                return false; // unterminated: the parser refuses it
            if (text[j - 1] != '/' && ++depth > kMaxStateNesting)
                return true;
            i = j + 1;
            continue;
        }

        const auto close = text.find (end, i + 1);
        if (close == std::string_view::npos)
            return false;
        i = close + end.size();
    }
    return false;
}

// Well-formed XML names each attribute once. The framework's parser keeps repeats, and its
// value tree would then play one of the values and save the other.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;
    for (const auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;
    return false;
}

} // namespace

namespace stateXml
{

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    // The block is a 4-byte mark, the text's length and the text. Text that is not well-formed
    // UTF-8 is refused before the framework's parser could walk past its end.
    constexpr int kHeaderBytes = 8;
    if (data == nullptr || sizeInBytes <= kHeaderBytes)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    const auto textBytes = juce::jmin ((juce::uint32) (sizeInBytes - kHeaderBytes), juce::ByteOrder::littleEndianInt (bytes + 4));
    if (! utf8Text::isWellFormed (bytes + kHeaderBytes, textBytes)
        || nestsTooDeep (std::string_view (bytes + kHeaderBytes, textBytes)))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    return xml != nullptr && ! repeatsAnAttribute (*xml) ? std::move (xml) : nullptr;
}

} // namespace stateXml
