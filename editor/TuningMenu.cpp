/*
 * Builds the tuning popup and carries out its choices on the processor's tuning. The two load
 * items go through an asynchronous file chooser into load(), the same entry used for dropped
 * files; clearing the mapping and 12-tone equal replace the tuning at once. Both asynchronous
 * callbacks hold a SafePointer to the owner and do nothing once it has been deleted. load() builds
 * the new tuning on a copy and hands it to the processor only when every file was accepted;
 * otherwise the message goes through tell and is returned.
 */
#include "TuningMenu.h"

#include "PluginProcessor.h"
#include "Tuning.h"

namespace editor
{
namespace
{
    const char* const kScaleExtension = ".scl";
    const char* const kMappingExtension = ".kbm";
    const char* const kTitle = "Tuning";

    bool hasExtension (const juce::String& path, const char* extension)
    {
        return juce::File (path).hasFileExtension (extension);
    }
} // namespace

TuningMenu::TuningMenu (Model& m, juce::Component& ownerComponent) : model (&m), owner (ownerComponent) {}

juce::PopupMenu TuningMenu::menu() const
{
    const auto tuning = model->processor->tuning();
    juce::PopupMenu menu;
    // A menu without a parent component draws with its own look, not the one it is opened from.
    menu.setLookAndFeel (&owner.getLookAndFeel());
    menu.addItem (loadScaleItem, "Load scale (.scl)...");
    menu.addItem (loadMappingItem, "Load keyboard mapping (.kbm)...");
    // Enabled only while a keyboard mapping is loaded.
    menu.addItem (clearMappingItem, "Clear keyboard mapping", tuning.mappingSource().has_value());
    menu.addSeparator();
    // Ticked when the current tuning already is 12-tone equal.
    menu.addItem (twelveToneItem, "12-tone equal", true, tuning.isTwelveToneEqual());
    return menu;
}

void TuningMenu::open (juce::Rectangle<float> area)
{
    // Becomes null if the owner is deleted while the menu is open.
    juce::Component::SafePointer<juce::Component> alive (&owner);
    // The area is converted from the owner's units to screen coordinates so the menu opens against
    // the tuning box.
    menu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (
                              owner.localAreaToGlobal (area.toNearestInt())),
                          [this, alive] (int item)
                          {
                              // A dismissed menu reports 0, which matches no item and only
                              // repaints the owner.
                              if (alive != nullptr)
                                  choose (item);
                          });
}

void TuningMenu::choose (int item)
{
    auto& processor = *model->processor;
    if (item == loadScaleItem || item == loadMappingItem)
        chooseFile (item == loadScaleItem);
    else if (item == clearMappingItem)
        processor.setTuning (processor.tuning().withoutMapping());
    else if (item == twelveToneItem)
        processor.setTuning (Tuning());
    owner.repaint();
}

void TuningMenu::chooseFile (bool scale)
{
    // Held in a member because launchAsync returns at once and the chooser must stay alive until
    // its callback runs.
    chooser = std::make_unique<juce::FileChooser> (scale ? "Load a Scala scale" : "Load a Scala keyboard mapping",
                                                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                   juce::String ("*") + (scale ? kScaleExtension : kMappingExtension));
    juce::Component::SafePointer<juce::Component> alive (&owner);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, alive] (const juce::FileChooser& fc)
                          {
                              // A cancelled chooser yields an empty File, which loads nothing.
                              if (alive == nullptr || fc.getResult() == juce::File())
                                  return;
                              // The chosen file is loaded as a single-path list, the same way a
                              // dropped file is.
                              load (juce::StringArray (fc.getResult().getFullPathName()));
                          });
}

bool TuningMenu::takes (const juce::StringArray& paths)
{
    int scales = 0, mappings = 0;
    for (const auto& path : paths)
    {
        // A file with any other extension refuses the whole set. {a.scl, b.kbm} is taken, {a.scl,
        // b.scl} and an empty list are not.
        if (hasExtension (path, kScaleExtension))
            ++scales;
        else if (hasExtension (path, kMappingExtension))
            ++mappings;
        else
            return false;
    }
    return scales + mappings > 0 && scales <= 1 && mappings <= 1;
}

juce::String TuningMenu::load (const juce::StringArray& paths)
{
    auto& processor = *model->processor;
    // A copy; each file is applied onto it in turn, so a scale and a mapping loaded together end
    // up in one tuning.
    auto tuning = processor.tuning();
    juce::String problem;
    for (const auto& path : paths)
    {
        const bool scale = hasExtension (path, kScaleExtension);
        const auto source = Tuning::read (juce::File (path), problem);
        // A file that cannot be read skips the apply step; either failure leaves its reason in
        // problem.
        const auto next = ! source ? std::nullopt : scale ? tuning.withScale (*source, problem) : tuning.withMapping (*source, problem);
        if (! next)
        {
            const auto message = "Nothing was loaded. " + problem;
            // tell may be unset, in which case the message is only returned.
            if (tell)
                tell (kTitle, message);
            return message;
        }
        tuning = *next;
    }
    // Reached only when every file succeeded, so a refusal leaves the processor's tuning
    // untouched.
    processor.setTuning (tuning);
    owner.repaint();
    return {};
}

} // namespace editor
