/*
 * Wires the SHARE button to its work. The popup menu and the file chooser answer asynchronously,
 * so their callbacks hold a SafePointer and do nothing once the chart is gone. A menu choice goes
 * through share to the clipboard or to chooseFile, whose result reaches exportBank or offerImport.
 * offerImport reads and counts the file's slots before asking; only a confirmed dialog reaches
 * answerImport, which writes the slots.
 */
#include "VoiceChart.h"

#include "PluginProcessor.h"
#include "VoiceNumber.h"
#include "VoiceSharing.h"

// The voice chart's SHARE menu: voice lines through the clipboard, the USER bank
// through files, and files dropped on the editor.

namespace editor
{

void VoiceChart::openShareMenu()
{
    juce::PopupMenu menu;
    menu.addItem (copyItem, "Copy voice");
    menu.addItem (pasteItem, "Paste voice");
    menu.addSeparator();
    menu.addItem (exportItem, "Export USER bank...");
    menu.addItem (importItem, "Import USER bank...");
    // The menu's answer arrives after this method returns, so the chart may be deleted by then;
    // the SafePointer turns null in that case.
    juce::Component::SafePointer<VoiceChart> chart (this);
    // The menu opens at the SHARE button's hit area, converted from chart coordinates to screen
    // coordinates.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            localAreaToGlobal (shareButton.toNearestInt())),
                        [chart] (int item)
                        {
                            if (chart != nullptr)
                                chart->share (item);
                        });
}

void VoiceChart::share (int item)
{
    // A menu dismissed without a choice gives 0, which matches no item and does nothing.
    if (item == copyItem)
        copyVoice();
    else if (item == pasteItem)
        pasteVoice (juce::SystemClipboard::getTextFromClipboard());
    else if (item == exportItem || item == importItem)
        chooseFile (item == exportItem);
}

void VoiceChart::copyVoice()
{
    juce::SystemClipboard::copyTextToClipboard (currentVoice (*model).format());
}

juce::String VoiceChart::pasteVoice (const juce::String& text)
{
    // The qualification picks the free function in editor; unqualified, the name would find this
    // member again.
    const auto problem = editor::pasteVoice (*model, text);
    if (problem.isEmpty())
        return {};
    const auto message = "Nothing was pasted. " + problem;
    // openMessage shows nothing when the chart has no parent, but the text is still returned.
    openMessage ("Paste voice", message);
    return message;
}

void VoiceChart::chooseFile (bool saving)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The chooser is kept in a member so it lives until launchAsync's callback runs; a new call
    // replaces any earlier chooser. Export proposes a file in the documents folder, while import
    // starts in the folder itself.
    chooser = std::make_unique<juce::FileChooser> (saving ? "Export the USER bank" : "Import a USER bank",
                                                   saving ? folder.getChildFile ("Corvane USER bank.json") : folder,
                                                   "*.json");
    const int chooserFlags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<VoiceChart> chart (this);
    chooser->launchAsync (chooserFlags, [chart, saving] (const juce::FileChooser& fc)
    {
        if (chart == nullptr)
            return;
        const auto file = fc.getResult();
        // An empty File is the chooser's result when nothing was picked.
        if (file != juce::File())
        {
            if (saving)
                chart->exportBank (file);
            else
                chart->offerImport (file);
        }
    });
}

juce::String VoiceChart::exportBank (const juce::File& target)
{
    auto& bank = model->processor->userBank;
    bank.reload(); // what other instances saved belongs to the bank too
    if (bank.exportTo (target))
        return {};
    const auto message = "The USER bank could not be written to " + target.getFullPathName() + ".";
    openMessage ("Export USER bank", message);
    return message;
}

juce::String VoiceChart::offerImport (const juce::File& source)
{
    // A false result means the file could not be read as a bank, or none of its voices could.
    const auto contents = UserBank::readImport (source);
    if (! contents)
    {
        const auto message = source.getFileName() + " is not a Corvane bank file, or holds no voice Corvane can read. "
                             "Nothing was changed.";
        openMessage ("Import USER bank", message);
        return message;
    }

    // Entries beyond the bank's slots are not counted as skipped. For example, 10 entries with 8
    // readable slots give "Replace 8 voices ... 2 entries could not be read and are skipped."
    int readable = 0;
    for (const auto& slot : contents->slots)
        readable += slot ? 1 : 0;
    const int skipped = juce::jmin (contents->entries, UserBank::kSlots) - readable;

    auto message = "Replace " + juce::String (readable) + (readable == 1 ? " voice" : " voices") + " of the USER bank with those in "
                   + source.getFileName() + "?";
    if (skipped > 0)
        message << " " << skipped << (skipped == 1 ? " entry" : " entries") << " could not be read and "
                << (skipped == 1 ? "is" : "are") << " skipped.";
    if (readable < UserBank::kSlots)
        message << " Slots the file does not fill keep their voices.";
    message << " The bank as it is now is kept in \"" << UserBank::backupFile().getFileName() << "\".";

    // Without a parent no dialog is shown, but the question is still returned.
    if (getParentComponent() != nullptr)
    {
        auto window = makeDialog ("Import USER bank", message, "IMPORT");
        // The callback keeps its own copy of the contents, because the local optional is gone by
        // the time the dialog is answered.
        show (std::move (window), [taken = *contents] (VoiceChart& chart, juce::AlertWindow&, int result)
              { chart.answerImport (result, taken); });
    }
    return message;
}

juce::String VoiceChart::answerImport (int result, const userBankFile::Contents& contents)
{
    // Cancelling, or any answer other than 1, leaves the bank as it is.
    if (result != 1)
        return {};
    auto& processor = *model->processor;
    if (! processor.userBank.importSlots (contents))
    {
        const juce::String message = "The bank's backup could not be written, so nothing was imported.";
        openMessage ("Import USER bank", message);
        return message;
    }
    // When the voice playing is a USER voice, its slot may now hold a different voice, so a reload
    // is requested. The chart then switches to the USER bank to show the result.
    if (currentUserSlot() >= 0)
        processor.reloadRequested = true;
    model->chartBank = voiceNumber::kUser;
    repaint();
    return {};
}

void VoiceChart::dropFile (const juce::File& file)
{
    // A voice line is short; anything longer is taken for a bank.
    if (file.existsAsFile() && file.getSize() <= (juce::int64) VoiceLine::kMaxBytes)
    {
        juce::MemoryBlock bytes;
        // Only a file that parses as a voice line is pasted; an unreadable, oversized or missing
        // file falls through to offerImport, which reports it.
        if (file.loadFileAsData (bytes) && VoiceLine::parse (bytes.getData(), bytes.getSize()).line)
        {
            pasteVoice (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
            return;
        }
    }
    offerImport (file);
}

} // namespace editor
