#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace editor
{

// What the editor offers for the tuning: Scala scales (.scl) and keyboard mappings (.kbm)
// loaded through a file chooser or dropped on the editor, the mapping cleared, and 12-tone
// equal. A file that is refused changes nothing and is explained in a message. It lives in
// the component it opens from; its menu and chooser callbacks do nothing once that is gone.
class TuningMenu
{
public:
    TuningMenu (Model&, juce::Component& owner);

    enum Item { loadScaleItem = 1, loadMappingItem, clearMappingItem, twelveToneItem };

    juce::PopupMenu menu() const;

    // Opens the menu under an area of the owner (its own units).
    void open (juce::Rectangle<float> area);

    // What a menu item does; the load items open a file chooser.
    void choose (int item);

    // Whether the files are Scala files this loads together: a .scl, a .kbm, or one of each.
    static bool takes (const juce::StringArray& paths);

    // Loads the files takes() accepts, together: the tuning changes only when every one of
    // them is read. Returns the message shown when one was refused, else an empty string.
    juce::String load (const juce::StringArray& paths);

    // Shows a message (title, text); the editor sets it.
    std::function<void (const juce::String&, const juce::String&)> tell;

private:
    void chooseFile (bool scale);

    Model* model;
    juce::Component& owner;
    std::unique_ptr<juce::FileChooser> chooser; // the open chooser, if any

    JUCE_DECLARE_NON_COPYABLE (TuningMenu)
};

} // namespace editor
