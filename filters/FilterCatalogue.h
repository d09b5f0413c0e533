#pragma once

#include "ResonanceMap.h"

#include <array>
#include <cstddef>

// The post filter's types, each written down once: the names it goes by, how
// its resonance knob reaches the model, the level it loses or gains with
// resonance and where the gain that cancels it goes. The model bank, the level
// compensation, the host's "Filter Type" choice and the editor's type menu all
// read this table; the models, and the bank's dispatch to them, are the only
// other places a type lives.
//
// The order is the order of the host's choices, and saved projects hold a type
// as its index there: a type is added at the end, and no entry ever moves or
// changes its host name.
struct FilterCatalogue
{
    enum Type { off, moogLadder, tb303, sh101Filter, waspFilter, ms20Filter, typeCount };

    // Where a type's makeup gain goes: after the model, or on its input where
    // the model's nonlinearity was measured with the gain already applied.
    enum class Makeup { afterModel, beforeModel };

    static constexpr int kLossSteps = 11;            // resonance 0, 0.1, ..., 1
    using LossRow = std::array<float, kLossSteps>;   // dB

    struct Entry
    {
        Type type;
        const char* key;        // short lower-case name, for files and messages
        const char* hostName;   // the host's choice text
        const char* stripName;  // the editor's type button and menu
        const dfl::ResonanceMap* resonanceMap; // knob to resonance pot; null where the model takes the knob itself
        Makeup makeup;
        // The level change the model shows at each resonance step, measured on the
        // model in its pass band; the makeup gain divides it out.
        LossRow lowPassLoss, highPassLoss;
    };

    static constexpr std::array<Entry, typeCount> kEntries { {
        { off, "off", "Off", "OFF", nullptr, Makeup::afterModel,
          { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
          { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        // The ladder's saturating stages set its character at the level they see,
        // so the gain goes in before them.
        { moogLadder, "moog", "Moog", "MOOG", nullptr, Makeup::beforeModel,
          { -0.3f, -0.2f, -0.1f, -0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
          { -0.3f, 2.6f, 4.8f, 6.5f, 7.9f, 9.1f, 10.2f, 11.1f, 11.9f, 12.7f, 13.4f } },
        { tb303, "tb303", "TB-303", "TB-303", nullptr, Makeup::afterModel,
          { -1.6f, -4.6f, -7.1f, -9.2f, -11.2f, -13.0f, -14.7f, -16.4f, -18.3f, -20.7f, -24.7f },
          { 0.4f, 0.4f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f, 0.8f, 1.3f } },
        { sh101Filter, "sh101", "SH-101", "SH-101", nullptr, Makeup::afterModel,
          { -0.1f, -1.4f, -2.2f, -2.8f, -3.2f, -3.6f, -3.8f, -4.0f, -4.2f, -4.3f, -4.3f },
          { -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f } },
        { waspFilter, "wasp", "Wasp", "WASP", &dfl::RESONANCE_MAP_WASP, Makeup::afterModel,
          { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
          { 5.4f, 5.4f, 5.4f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f } },
        { ms20Filter, "ms20", "MS-20", "MS-20", &dfl::RESONANCE_MAP_MS20, Makeup::afterModel,
          { -0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
          { -1.1f, -1.1f, -1.1f, -1.1f, -1.1f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f } },
    } };

    // Whether a value names a type.
    static constexpr bool isType (int type) { return type >= off && type < typeCount; }

    // The entry of a type; Off's for a value that names none.
    static constexpr const Entry& entry (int type) { return kEntries[(std::size_t) (isType (type) ? type : off)]; }

    // One column of the table in type order, such as every type's host name.
    template <typename Field>
    static constexpr std::array<Field, typeCount> column (Field Entry::*field)
    {
        std::array<Field, typeCount> values {};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = kEntries[i].*field;
        return values;
    }

    // Every entry stands at its own type's index.
    static constexpr bool inTypeOrder()
    {
        for (std::size_t i = 0; i < kEntries.size(); ++i)
            if (kEntries[i].type != (Type) i)
                return false;
        return true;
    }
};

static_assert (FilterCatalogue::inTypeOrder(), "an entry of the filter catalogue stands at another type's index");
