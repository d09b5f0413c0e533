#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its Linux message loop (not in its public headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// No message loop runs in the tests, so whatever earlier tests posted (async
// updates of rendered blocks, timer callbacks) is still queued. On Linux the
// queue is an array that grows on a post when it is full and frees its storage
// when it drains, so whether a post allocates depends on what came before.
namespace messageQueue
{

// Delivers every message posted so far.
inline void deliverPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Empties the queue, then leaves it holding inert messages with room for at
// least 64 more posts before it has to grow again.
inline void makeRoom()
{
    deliverPending();
    // From empty the array grows to 8, 16, 32, 56, 88, 136, 208 entries:
    // 137 queued messages leave 71 free.
    for (int i = 0; i < 137; ++i)
        juce::MessageManager::callAsync ([] {});
}

} // namespace messageQueue
