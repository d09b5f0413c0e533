// The vintage filter's oversampler against the framework's equiripple
// oversampler it stands in for: with the same design, every up-sampled and
// every down-sampled sample must be the same float, whatever the block sizes,
// with the oversampled signal changed in place between up and down as the
// filter does, and across a reset.

#include "HalfBandOversampler.h"
#include "VintageFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    struct Case
    {
        double hostRate;
        int maxBlock;
        bool randomBlockSizes;
    };

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    // The index of the first sample whose bits differ, or -1.
    int firstDifference (const float* a, const float* b, int n)
    {
        for (int i = 0; i < n; ++i)
            if (! sameBits (a[i], b[i]))
                return i;
        return -1;
    }
}

TEST (HalfBandOversampler, givesTheFrameworksOversamplerBitForBit)
{
    const Case cases[] = {
        { 44100.0, 512, false }, { 44100.0, 512, true }, { 48000.0, 64, true }, { 44100.0, 3, true },
        { 96000.0, 256, true },  { 192000.0, 128, true },
    };
    for (const Case& c : cases)
    {
        const std::string what = std::to_string (c.hostRate) + " Hz, blocks of up to " + std::to_string (c.maxBlock)
                               + (c.randomBlockSizes ? " (random sizes)" : "");
        const auto designs = VintageFilter::oversamplingDesign (c.hostRate);
        const int order = (int) designs.size();

        juce::dsp::Oversampling<float> framework (1, (size_t) order, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        framework.initProcessing ((size_t) c.maxBlock);
        dfl::HalfBandOversampler ours;
        ours.prepare (designs, c.maxBlock);
        ASSERT_EQ (ours.factor(), 1 << order) << what;
        EXPECT_EQ (ours.latencySamples(), framework.getLatencyInSamples()) << what;

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::uniform_int_distribution<int> size (1, c.maxBlock);
        double phase = 0.0;
        int done = 0;
        for (int block = 0; block < 400; ++block)
        {
            if (block == 250)
            {
                framework.reset();
                ours.reset();
            }
            const int n = c.randomBlockSizes ? size (rng) : c.maxBlock;
            std::vector<float> a ((size_t) n), b;
            for (float& x : a)
            {
                x = 0.6f * (float) std::sin (phase) + 0.3f * noise (rng);
                phase += 0.031;
            }
            b = a;

            float* channel = a.data();
            juce::dsp::AudioBlock<float> hostBlock (&channel, 1, (size_t) n);
            auto frameworkUp = framework.processSamplesUp (hostBlock);
            float* oursUp = ours.up (b.data(), n);
            const int upCount = n * ours.factor();
            ASSERT_EQ ((int) frameworkUp.getNumSamples(), upCount) << what;
            ASSERT_EQ (firstDifference (frameworkUp.getChannelPointer (0), oursUp, upCount), -1) << what << ", block " << block;

            // A nonlinear stage in between, as the filter models are.
            for (int i = 0; i < upCount; ++i)
            {
                frameworkUp.getChannelPointer (0)[i] = std::tanh (2.0f * frameworkUp.getChannelPointer (0)[i]);
                oursUp[i] = std::tanh (2.0f * oursUp[i]);
            }

            framework.processSamplesDown (hostBlock);
            ours.down (b.data(), n);
            ASSERT_EQ (firstDifference (a.data(), b.data(), n), -1) << what << ", block " << block;
            done += n;
        }
        EXPECT_GT (done, 400) << what;
    }
}
