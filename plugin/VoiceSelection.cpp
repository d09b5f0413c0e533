#include "VoiceSelection.h"

#include "VoiceNumber.h"

VoiceSelection::VoiceSelection (std::atomic<int>& pendingVoice, std::atomic<bool>& reloadRequested)
    : pending (pendingVoice), reload (reloadRequested)
{
}

int VoiceSelection::numberToLoad (int v)
{
    const int announced = pending.load();
    if (announced >= 0 && announced != v)
        return -1; // announced, not shown by the parameter yet

    if (announced >= 0)
    {
        currentVoice = v;
        pending.exchange (-1);
    }

    // When the number has changed the reload flag is left for a later block to find.
    if (currentVoice == v && ! reload.exchange (false))
        return -1;

    currentVoice = v;
    return v;
}

int VoiceSelection::programChange (int program)
{
    if (program < 0 || program >= voiceNumber::kSlots)
        return -1;

    const int bank = currentVoice < 0 ? voiceNumber::kFactory : voiceNumber::bank (currentVoice);
    const int number = voiceNumber::number (bank, program);
    if (! voiceNumber::isValid (number))
        return -1;

    currentVoice = number;
    pending.store (number);
    return number;
}
