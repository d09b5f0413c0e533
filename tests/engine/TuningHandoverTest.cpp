#include "Engine.h"
#include "KeyboardMapping.h"
#include "Scale.h"
#include "TuningHandover.h"
#include "TuningTable.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{

using pss::Engine;
using pss::TuningHandover;
using pss::TuningTable;

// Twelve-tone equal temperament with middle C at `hz`: every key's frequency
// follows from middle C's, so a torn copy would show.
TuningTable tableWithMiddleCAt (int hz)
{
    pss::ScalaReader::Error error;
    const auto scale = pss::Scale::parse ("12\n1\n100.0\n", error);
    const auto mapping = pss::KeyboardMapping::parse ("0\n0\n127\n60\n60\n" + std::to_string (hz) + ".0\n0\n", error);
    EXPECT_TRUE (scale && mapping) << error.message();
    return TuningTable::build (*scale, *mapping);
}

TEST (TuningHandover, theAudioThreadTakesTheLatestTuningOnce)
{
    Engine engine;
    TuningHandover handover;
    EXPECT_FALSE (handover.applyTo (engine.firmware));

    handover.publish (tableWithMiddleCAt (100));
    handover.publish (tableWithMiddleCAt (200));
    EXPECT_TRUE (handover.applyTo (engine.firmware));
    ASSERT_NE (engine.firmware.tuningTableInUse(), nullptr);
    EXPECT_EQ (engine.firmware.tuningTableInUse()->key (60).frequency, 200.0);
    EXPECT_FALSE (handover.applyTo (engine.firmware));

    handover.publishBuiltIn();
    EXPECT_TRUE (handover.applyTo (engine.firmware));
    EXPECT_EQ (engine.firmware.tuningTableInUse(), nullptr);
}

TEST (TuningHandover, aTuningPublishedWhileTheAudioThreadTakesOneIsNeverTorn)
{
    // Tables built beforehand, so publishing is nothing but copies, and it
    // goes on until the audio side has taken many, however the two threads
    // are scheduled; then one last table.
    std::vector<TuningTable> tables;
    for (int hz = 100; hz < 164; ++hz)
        tables.push_back (tableWithMiddleCAt (hz));
    const TuningTable last = tableWithMiddleCAt (99);
    constexpr int kTakes = 2000;

    TuningHandover handover;
    std::atomic<int> taken { 0 };
    std::atomic<bool> done { false };
    std::thread publisher ([&] {
        for (std::size_t i = 0; taken.load() < kTakes; ++i)
            handover.publish (tables[i % tables.size()]);
        handover.publish (last);
        done = true;
    });

    Engine engine;
    double hz = 0.0;
    for (bool finished = false; !finished;)
    {
        finished = done.load(); // one more look after the last publish
        if (!handover.applyTo (engine.firmware))
            continue;
        ++taken;
        const TuningTable& table = *engine.firmware.tuningTableInUse();
        hz = table.key (60).frequency;
        for (int note = 0; note < TuningTable::kKeys; ++note)
            ASSERT_NEAR (table.key (note).frequency, hz * std::exp2 ((note - 60) / 12.0), hz * 1e-12) << "torn at key " << note;
    }
    publisher.join();
    EXPECT_EQ (hz, 99.0);
    EXPECT_GT (taken.load(), kTakes);
}

TEST (TuningHandover, takingATuningAndPlayingTunedNotesAllocateNothing)
{
    if (!allocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";
    {
        // The counter sees what this program allocates.
        const allocationCounter::ScopedCount probe;
        std::string text (100, 'a');
        ASSERT_EQ (probe.count(), 1u) << text;
    }

    Engine engine;
    engine.prepare (48000.0);
    TuningHandover handover;
    handover.publish (tableWithMiddleCAt (300)); // between the ROM's steps
    std::vector<float> out (480);

    const allocationCounter::ScopedCount count;
    ASSERT_TRUE (handover.applyTo (engine.firmware));
    for (int note = 40; note < 80; note += 3)
        engine.handleMidi (0x90, std::uint8_t (note), 100);
    engine.handleMidi (0xE0, 0, 100);
    engine.render (out.data(), int (out.size()));
    EXPECT_EQ (count.count(), 0u);
}

} // namespace
