#include "SavedState.h"

#include "FactoryBank.h"
#include "StateXml.h"
#include "VoiceHex.h"

#include <cmath>

namespace savedState
{

namespace
{
    const juce::Identifier kEditBufferProperty { "editBuffer" };
    const juce::Identifier kIdProperty { "id" };       // each parameter's saved identifier
    const juce::Identifier kValueProperty { "value" }; // and value
} // namespace

juce::MemoryBlock write (juce::AudioProcessorValueTreeState& parameters, const pss::VoiceRecord& voice,
                         const Tuning& tuning, const FiniteValue& finiteValue)
{
    auto state = parameters.copyState();
    for (auto child : state)
        if (const auto* parameter = parameters.getParameter (child.getProperty (kIdProperty).toString()))
            if (! std::isfinite ((double) child.getProperty (kValueProperty)))
                child.setProperty (kValueProperty, finiteValue (*parameter), nullptr);

    state.setProperty (kEditBufferProperty, voiceHex::encode (voice), nullptr);
    if (auto tuningState = tuning.toState(); tuningState.isValid())
        state.appendChild (tuningState, nullptr);

    juce::MemoryBlock block;
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

std::optional<Restored> read (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters,
                              const FiniteValue& finiteValue)
{
    const auto type = parameters.state.getType();
    const auto xml = stateXml::read (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return std::nullopt;

    // Keep the state type's own spelling whatever case the block used.
    juce::ValueTree tree (type);
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // The tree keeps what the parameters will hold, so the state saves as it plays: a value
    // outside its parameter's range is clamped into it, and one that is not a finite number
    // ("nan", "inf", 1e999) leaves the parameter as it is.
    for (auto child : tree)
    {
        const auto* parameter = parameters.getParameter (child.getProperty (kIdProperty).toString());
        if (parameter == nullptr || ! child.hasProperty (kValueProperty))
            continue;
        const double value = child.getProperty (kValueProperty);
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value))
            child.setProperty (kValueProperty, finiteValue (*parameter), nullptr);
        else if (value < range.start || value > range.end)
            child.setProperty (kValueProperty, juce::jlimit (range.start, range.end, (float) value), nullptr);
    }

    // The tuning lives beside the parameters, not in their tree: the tree would keep it, and
    // later saves would write it back whatever the instance plays by then.
    const auto tuning = Tuning::fromState (tree.getChildWithName (Tuning::kStateType));
    for (auto child = tree.getChildWithName (Tuning::kStateType); child.isValid(); child = tree.getChildWithName (Tuning::kStateType))
        tree.removeChild (child, nullptr);

    const auto voice = voiceHex::decode (tree.getProperty (kEditBufferProperty).toString()).value_or (pss::rom::kPresets[0]);
    return Restored { tree, voice, tuning };
}

} // namespace savedState
