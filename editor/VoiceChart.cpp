/*
 * Draws the bank chart (three bank tabs, the voice cells, SHARE and SAVE, and the USER bank's
 * buttons) and turns clicks into voice selection or USER bank edits. Dialogs are made by
 * makeDialog, which stores button labels in the window's properties, and shown by show(), which
 * adds the buttons, puts the window in the chart's parent and calls the answer only while both
 * chart and window still exist. Each answer acts only on the confirm result 1, writes through the
 * processor's userBank, then moves the voice parameter or raises reloadRequested.
 */
#include "VoiceChart.h"

#include "PluginProcessor.h"
#include "SwitchWord.h"
#include "Theme.h"
#include "VoiceNumber.h"
#include "VoiceSharing.h"

namespace editor
{
namespace
{


// 7 gives "07"; numbers of two or more digits are left as they are.
juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

// A program name without everything up to and including its two-digit slot number and the space after it.
juce::String withoutNumber (const juce::String& programName, int slot)
{
    const auto marker = twoDigits (slot) + " ";
    const int at = programName.indexOf (marker);
    // Cuts after the first occurrence of the marker: "USER 07 BRASS" with slot 7 gives "BRASS"; a
    // name without the marker is returned whole.
    return at < 0 ? programName : programName.substring (at + marker.length());
}

void nameField (juce::AlertWindow& window, const juce::String& initial)
{
    // The field is named "name" so show() and the answer callbacks can find it again.
    window.addTextEditor ("name", initial, "Name");
    if (auto* field = window.getTextEditor ("name"))
    {
        // Limits the length to kNameLength and allows any character; the text editor takes
        // ownership of the filter.
        field->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (VoiceChart::kNameLength, {}), true);
        // Selected so typing replaces the proposed name.
        field->selectAll();
    }
}

} // namespace

VoiceChart::VoiceChart (Model& m) : model (&m) {}

juce::Rectangle<float> VoiceChart::cell (int i)
{
    // Cells run down each column first: i / kRows picks the column and i % kRows the row, so index
    // kRows + 2 is the third cell of the second column.
    return { kCellX + kColumnPitch * (float) (i / kRows), kCellY + kRowPitch * (float) (i % kRows), kCellWidth,
             kRowPitch };
}

int VoiceChart::cellAt (juce::Point<float> p)
{
    // First cell containing the point, or -1 outside every cell.
    for (int i = 0; i < voiceNumber::kSlots; ++i)
        if (cell (i).contains (p))
            return i;
    return -1;
}

juce::String VoiceChart::cellName (int n) const
{
    // Numbers that name no voice show as "-".
    if (! voiceNumber::isValid (n))
        return "-";
    return withoutNumber (model->processor->programName (n), voiceNumber::slot (n)).toUpperCase();
}

int VoiceChart::currentUserSlot() const
{
    const int v = model->voiceNumber();
    // -1 unless the current voice is in the USER bank.
    return voiceNumber::bank (v) == voiceNumber::kUser ? voiceNumber::slot (v) : -1;
}

juce::String VoiceChart::slotName (int slot) const
{
    return model->processor->userBank.name (slot);
}

juce::String VoiceChart::proposedName() const
{
    const int v = model->voiceNumber();
    const auto name = withoutNumber (model->processor->programName (v), voiceNumber::slot (v));
    // A slot still at INIT proposes an empty name rather than the INIT name.
    return name == UserBank::kInitName ? juce::String() : name.toUpperCase();
}

int VoiceChart::proposedSlot() const
{
    if (const int s = currentUserSlot(); s >= 0)
        return s;
    // The current USER slot, else the first INIT slot; jmax turns a negative answer from firstInit
    // into slot 0.
    return juce::jmax (0, model->processor->userBank.firstInit());
}

juce::StringArray VoiceChart::slotItems() const
{
    const auto names = model->processor->userBank.nameList();
    juce::StringArray items;
    // One item per slot in slot order, so the combo box index equals the slot.
    for (int k = 0; k < UserBank::kSlots; ++k)
        items.add (twoDigits (k) + "  " + names[(size_t) k]);
    return items;
}

std::unique_ptr<juce::AlertWindow> VoiceChart::makeDialog (const juce::String& title, const juce::String& message,
                                                           const juce::String& confirm)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon);
    // Buttons are added by show(), after any fields, so they sit below them.
    window->getProperties().set ("confirm", confirm);
    window->getProperties().set ("message", message); // the window keeps its text to itself
    return window;
}

juce::AlertWindow* VoiceChart::show (std::unique_ptr<juce::AlertWindow> window,
                                     std::function<void (VoiceChart&, juce::AlertWindow&, int)> answer)
{
    auto* parent = getParentComponent();
    // Without a parent the window is never shown and is destroyed with its unique_ptr.
    if (parent == nullptr)
        return nullptr;

    // Confirm returns 1 and is bound to Return; Cancel returns 0 and is bound to Escape.
    window->addButton (window->getProperties()["confirm"].toString(), 1, juce::KeyPress (juce::KeyPress::returnKey));
    // Set only by openMessage, whose window has just its OK button.
    if (! window->getProperties()["noCancel"])
        window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Ownership passes to the modal state, which deletes the window when it is dismissed.
    auto* w = window.release();
    parent->addAndMakeVisible (w);

    // The window was laid out with the default look while it had no parent; now it inherits
    // the editor's dialog look, so its title, message and field fonts are set up again.
    w->sendLookAndFeelChange();
    if (auto* field = w->getTextEditor ("name"))
        field->applyFontToAllText (w->getLookAndFeel().getAlertWindowMessageFont());
    // Widened to at least kDialogMinWidth, keeping the height the layout chose.
    w->setSize (juce::jmax (kDialogMinWidth, w->getWidth()), w->getHeight());
    w->setCentrePosition (parent->getLocalBounds().getCentre());

    juce::Component::SafePointer<VoiceChart> chart (this);
    juce::Component::SafePointer<juce::AlertWindow> dialog (w);
    w->enterModalState (true,
                        juce::ModalCallbackFunction::create (
                            [chart, dialog, answer] (int result)
                            {
                                // Either may be deleted before the answer arrives; the answer then
                                // runs not at all.
                                if (chart != nullptr && dialog != nullptr)
                                    answer (*chart, *dialog, result);
                            }),
                        true);
    // The window belongs to the modal state and lives only until it is dismissed.
    return w;
}

juce::AlertWindow* VoiceChart::openSaveDialog()
{
    if (getParentComponent() == nullptr)
        return nullptr;
    auto window = makeDialog ("Save to USER bank", "Name the voice and pick a slot.", "SAVE");
    nameField (*window, proposedName());

    window->addComboBox ("slot", slotItems(), "Slot");
    // Preselects the current USER slot or the first INIT one without notifying listeners.
    if (auto* slots = window->getComboBoxComponent ("slot"))
        slots->setSelectedItemIndex (proposedSlot(), juce::dontSendNotification);

    return show (std::move (window),
                 [] (VoiceChart& chart, juce::AlertWindow& w, int result)
                 {
                     const auto* slots = w.getComboBoxComponent ("slot");
                     const auto* field = w.getTextEditor ("name");
                     // Falls back to slot 0 and an empty name if the controls are not found.
                     chart.answerSave (result, slots != nullptr ? slots->getSelectedItemIndex() : 0,
                                       field != nullptr ? field->getText() : juce::String());
                 });
}

juce::AlertWindow* VoiceChart::openRenameDialog (int slot)
{
    if (getParentComponent() == nullptr)
        return nullptr;
    auto window = makeDialog ("Rename", "New name for USER " + twoDigits (slot) + ".", "RENAME");
    nameField (*window, slotName (slot));
    return show (std::move (window),
                 [slot] (VoiceChart& chart, juce::AlertWindow& w, int result)
                 {
                     const auto* field = w.getTextEditor ("name");
                     chart.answerRename (result, slot, field != nullptr ? field->getText() : juce::String());
                 });
}

juce::AlertWindow* VoiceChart::openDeleteDialog (int slot)
{
    if (getParentComponent() == nullptr)
        return nullptr;
    auto window = makeDialog ("Delete",
                              "Delete USER " + twoDigits (slot) + " " + slotName (slot)
                                  + "? The slot goes back to INIT.",
                              "DELETE");
    return show (std::move (window),
                 [slot] (VoiceChart& chart, juce::AlertWindow&, int result) { chart.answerDelete (result, slot); });
}

juce::AlertWindow* VoiceChart::openMessage (const juce::String& title, const juce::String& message)
{
    if (getParentComponent() == nullptr)
        return nullptr;
    auto window = makeDialog (title, message, "OK");
    window->getProperties().set ("noCancel", true);
    return show (std::move (window), [] (VoiceChart&, juce::AlertWindow&, int) {});
}

void VoiceChart::answerSave (int result, int slot, const juce::String& name)
{
    if (result != 1)
        return;
    auto& processor = *model->processor;
    auto& bank = processor.userBank;
    // Clamped so an out-of-range slot writes to slot 0 or 99 of the USER bank.
    const int k = juce::jlimit (0, UserBank::kSlots - 1, slot);

    const auto voice = currentVoice (*model);
    // Stores the name, the voice bytes and the packed switches of the voice being edited.
    bank.store (k, name, voice.voice, voice.switches.packed());

    const int number = voiceNumber::number (voiceNumber::kUser, k);
    // Saving over the current voice leaves the voice number unchanged, so the reload flag is
    // raised as well.
    if (model->voiceNumber() == number)
        processor.reloadRequested = true;
    auto* parameter = model->voice->parameter;
    // The parameter takes a normalised value, so the voice number is converted to 0 to 1 first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) number));
    // Switches the chart to the USER tab, index 2, where the saved voice now is.
    model->chartBank = 2;
    repaint();
}

void VoiceChart::answerRename (int result, int slot, const juce::String& name)
{
    if (result != 1)
        return;
    model->processor->userBank.rename (juce::jlimit (0, UserBank::kSlots - 1, slot), name);
    repaint();
}

void VoiceChart::answerDelete (int result, int slot)
{
    if (result != 1)
        return;
    model->processor->userBank.erase (juce::jlimit (0, UserBank::kSlots - 1, slot));
    // Raised on every delete, since the erased slot may be the voice in use.
    model->processor->reloadRequested = true;
    repaint();
}

void VoiceChart::moveUserVoice (int slot, int delta)
{
    auto& processor = *model->processor;
    // move returns the slot the voice ended at, the same slot when it could not move.
    const int t = processor.userBank.move (slot, delta);
    if (t != slot)
    {
        const int number = voiceNumber::number (voiceNumber::kUser, t);
        // pendingVoice is set before the parameter moves, so both name the voice at its new slot.
        processor.pendingVoice = number;
        auto* parameter = model->voice->parameter;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) number));
    }
    repaint();
}

void VoiceChart::mouseDown (const juce::MouseEvent& e)
{
    clickAt (e.position);
}

void VoiceChart::clickAt (juce::Point<float> p)
{
    // Checked in order: bank tabs, SAVE, SHARE, voice cells, then the USER buttons; the first hit
    // wins.
    for (int b = 0; b < 3; ++b)
        if (bankTabs[(size_t) b].contains (p))
        {
            model->chartBank = b;
            repaint();
            return;
        }
    if (saveButton.contains (p))
    {
        openSaveDialog();
        return;
    }
    if (shareButton.contains (p))
    {
        openShareMenu();
        return;
    }
    if (const int i = cellAt (p); i >= 0)
    {
        const int n = voiceNumber::number (model->chartBank, i);
        if (voiceNumber::isValid (n))
        {
            auto& voice = *model->voice;
            // Clamped to the voice parameter's range; cells that name no voice fall through to the
            // checks below.
            voice.attachment.setValueAsCompleteGesture (juce::jlimit (voice.min(), voice.max(), (float) n));
            return;
        }
    }

    const int s = currentUserSlot();
    // The USER buttons act only on the USER tab while a USER voice is current.
    if (model->chartBank != 2 || s < 0)
        return;
    if (renameButton.contains (p))
        openRenameDialog (s);
    else if (deleteButton.contains (p))
    {
        // An INIT slot has nothing to delete, so the press is ignored.
        if (slotName (s) != UserBank::kInitName)
            openDeleteDialog (s);
    }
    else if (moveUpButton.contains (p))
        moveUserVoice (s, -1);
    else if (moveDownButton.contains (p))
        moveUserVoice (s, 1);
}

void VoiceChart::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    hoverCell = cellAt (e.position);
    repaint();
}

void VoiceChart::mouseExit (const juce::MouseEvent&)
{
    hoverCell = -1;
    lastMouse = {};
    repaint();
}

void VoiceChart::button (juce::Graphics& g, juce::Rectangle<float> area, const char* label, bool enabled) const
{
    // A disabled button never shows hover.
    const bool hovered = enabled && area.contains (lastMouse) && isMouseOver();
    g.setColour (hovered ? theme::step3 : theme::step2);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (hovered ? theme::blue : theme::rule);
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (enabled ? theme::text : theme::textFaint);
    g.setFont (theme::Fonts::get().panelSemi (12.0f).withExtraKerningFactor (0.08f));
    g.drawText (label, area, juce::Justification::centred, false);
}

void VoiceChart::paint (juce::Graphics& g)
{
    const auto& fonts = theme::Fonts::get();
    const auto bounds = getLocalBounds().toFloat();

    theme::paintFrame (g, bounds, theme::step1);

    g.setColour (theme::textDim);
    g.setFont (fonts.panel (12.0f, true).withExtraKerningFactor (0.14f));
    g.drawText ("VOICE", juce::Rectangle<float> (12, 6, 50, 16), juce::Justification::centredLeft, false);

    const int bankShown = juce::jlimit (0, 2, model->chartBank);
    g.setFont (fonts.panelSemi (12.0f).withExtraKerningFactor (0.08f));
    for (int b = 0; b < 3; ++b)
    {
        const auto area = bankTabs[(size_t) b];
        g.setColour (b == bankShown || area.contains (lastMouse) ? theme::text : theme::textDim);
        g.drawText (bankNames[(size_t) b], area, juce::Justification::centred, false);
        if (b == bankShown)
        {
            g.setColour (theme::blue);
            g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        }
    }

    button (g, shareButton, "SHARE", true);
    button (g, saveButton, "SAVE", true);

    const int voice = model->voiceNumber();
    for (int i = 0; i < voiceNumber::kSlots; ++i)
    {
        const int n = voiceNumber::number (bankShown, i);
        const auto area = cell (i);
        const bool exists = voiceNumber::isValid (n);
        // Marked only when the shown bank is the current voice's bank and the slot matches.
        const bool current = voiceNumber::bank (voice) == bankShown && i == voiceNumber::slot (voice);
        const bool hovered = i == hoverCell;
        if (current)
        {
            g.setColour (theme::orange.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (area, 2.0f);
        }
        else if (hovered)
        {
            g.setColour (theme::step3);
            g.fillRoundedRectangle (area, 2.0f);
        }

        g.setColour (current ? theme::orange : theme::textFaint);
        g.setFont (fonts.panelSemi (11.5f));
        g.drawText (twoDigits (i), juce::Rectangle<float> (area.getX() + 3, area.getY(), 16, kRowPitch),
                    juce::Justification::centredLeft, false);

        const auto name = cellName (n);
        // Compared with the upper-case INIT name because cellName upper-cases what it returns.
        const bool empty = ! exists || (bankShown == 2 && name == UserBank::kInitName.toUpperCase());
        g.setColour (current || hovered ? theme::text : empty ? theme::textFaint : theme::chartText);
        g.setFont (fonts.panel (11.5f, false));
        g.drawText (name, juce::Rectangle<float> (area.getX() + 22, area.getY(), 88.4f, kRowPitch),
                    juce::Justification::centredLeft, false);
    }

    g.setFont (fonts.body (11.5f));
    if (bankShown == 2)
    {
        const int s = currentUserSlot();
        const bool userVoice = s >= 0;
        button (g, renameButton, "RENAME", userVoice);
        button (g, deleteButton, "DELETE", userVoice && slotName (s) != UserBank::kInitName);
        // s > 0 also requires a USER voice; slot 0 cannot move up and slot 99 cannot move down.
        button (g, moveUpButton, "MOVE UP", s > 0);
        button (g, moveDownButton, "MOVE DOWN", userVoice && s != 99);
        // Without a current USER voice, a hint takes the place of any action.
        if (! userVoice)
        {
            g.setColour (theme::textFaint);
            g.setFont (fonts.body (11.5f));
            g.drawText ("Pick a USER voice to rename, delete or move it.", juce::Rectangle<float> (350, 370, 230, 22),
                        juce::Justification::centredLeft, false);
        }
    }
    else
    {
        g.setColour (theme::textFaint);
        g.drawText ("Edit a voice and press SAVE to keep it in the USER bank.",
                    juce::Rectangle<float> (10, 370, 560, 22), juce::Justification::centredLeft, false);
    }
}

} // namespace editor
