#pragma once

#include "Model.h"
#include "UserBankFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace editor
{

// The voice browser: one bank of 100 voices as a grid of numbered names, a
// click selecting the voice, and the USER bank's SAVE, RENAME, DELETE, MOVE UP
// and MOVE DOWN with their dialogs.
class VoiceChart : public juce::Component
{
public:
    // Hit areas include their left and top edges, not their right and bottom ones.
    static inline const std::array<juce::Rectangle<float>, 3> bankTabs {
        juce::Rectangle<float> { 62, 4, 62, 20 }, juce::Rectangle<float> { 128, 4, 104, 20 },
        juce::Rectangle<float> { 236, 4, 46, 20 }
    };
    static inline const juce::Rectangle<float> saveButton { 514, 4, 64, 20 };
    static inline const juce::Rectangle<float> shareButton { 444, 4, 64, 20 };
    static inline const juce::Rectangle<float> renameButton { 10, 370, 78, 22 };
    static inline const juce::Rectangle<float> deleteButton { 94, 370, 78, 22 };
    static inline const juce::Rectangle<float> moveUpButton { 178, 370, 78, 22 };
    static inline const juce::Rectangle<float> moveDownButton { 262, 370, 78, 22 };

    static constexpr float kCellX = 10.0f, kCellY = 30.0f;
    static constexpr float kColumnPitch = 114.4f, kRowPitch = 16.7f, kCellWidth = 110.4f;
    static constexpr int kRows = 20;
    static constexpr int kDialogMinWidth = 360;
    static constexpr int kNameLength = 16;

    static constexpr std::array<const char*, 3> bankNames { "FACTORY", "TECHNO/ELECTRO", "USER" };

    explicit VoiceChart (Model&);

    static juce::Rectangle<float> cell (int i);
    static int cellAt (juce::Point<float>); // first cell containing the point, or -1

    // The name shown for global voice n: its program name without the bank and
    // number, upper-cased; "-" for a missing voice.
    juce::String cellName (int n) const;

    // The current USER slot, or -1 when the voice is not a USER voice.
    int currentUserSlot() const;

    // What SAVE proposes: the name (empty for an empty slot) and the slot.
    juce::String proposedName() const;
    int proposedSlot() const;

    // The save dialog's slot list: "05  NAME" for each USER slot.
    juce::StringArray slotItems() const;

    // The dialogs, each added to this chart's parent and entered modally; null
    // when the chart has no parent to show it in. The window deletes itself when dismissed.
    juce::AlertWindow* openSaveDialog();
    juce::AlertWindow* openRenameDialog (int slot);
    juce::AlertWindow* openDeleteDialog (int slot);

    // SHARE: a menu to copy the voice to the clipboard as a voice line or paste one, and to
    // export or import the USER bank through a file chooser.
    void openShareMenu();
    enum ShareItem { copyItem = 1, pasteItem, exportItem, importItem };
    void share (int item);

    // Puts the voice the editor plays on the clipboard as a voice line.
    void copyVoice();

    // Plays the voice line the text holds; refused text shows why in a message (when the chart
    // has a parent to show it in) and changes nothing. Returns that message's text, or an
    // empty string when the voice plays.
    juce::String pasteVoice (const juce::String& text);

    // Writes the USER bank to a file; returns the message shown when that failed, else empty.
    juce::String exportBank (const juce::File& target);

    // Offers to import a bank file: asks before replacing the USER bank, or explains why the
    // file cannot be imported. Returns the text of that question or explanation.
    juce::String offerImport (const juce::File& source);

    // The answer to the import question (1 imports). Returns the message shown when the import
    // failed, else empty.
    juce::String answerImport (int result, const userBankFile::Contents& contents);

    // A file dropped on the editor: a text file holding a voice line is pasted, anything else
    // is offered for import.
    void dropFile (const juce::File& file);

    // A message with one OK button, shown like the dialogs.
    juce::AlertWindow* openMessage (const juce::String& title, const juce::String& message);

    // What the dialogs do with their answer (1 confirms, anything else does nothing).
    void answerSave (int result, int slot, const juce::String& name);
    void answerRename (int result, int slot, const juce::String& name);
    void answerDelete (int result, int slot);

    // What a click at a point in the chart does (the keyboard's presses come here too).
    void clickAt (juce::Point<float>);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    Model* model;
    int hoverCell = -1;
    juce::Point<float> lastMouse;

private:
    void chooseFile (bool saving);

    std::unique_ptr<juce::FileChooser> chooser; // the open export or import chooser, if any

    juce::String slotName (int slot) const;
    void moveUserVoice (int slot, int delta);
    std::unique_ptr<juce::AlertWindow> makeDialog (const juce::String& title, const juce::String& message,
                                                   const juce::String& confirm);
    juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow>, std::function<void (VoiceChart&, juce::AlertWindow&, int)>);
    void button (juce::Graphics&, juce::Rectangle<float> area, const char* label, bool enabled) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceChart)
};

} // namespace editor
