/*
 * read and write look up the parameter's Mirror and convert between level and attenuation for
 * inverted parameters; mirroring searches from field to parameter.
 */
#include "PanelMapping.h"

namespace panel
{

int read (const pss::VoiceRecord& v, int index)
{
    // An index out of range reads as 0; write ignores it.
    if (index < 0 || index >= count)
        return 0;
    const auto& m = kMirrors[(size_t) index];
    const int stored = v.get (m.field, m.op);
    return m.rule == Rule::invertedLevel ? levelFromAttenuation (stored) : stored;
}

void write (pss::VoiceRecord& v, int index, int value)
{
    if (index < 0 || index >= count)
        return;
    const auto& m = kMirrors[(size_t) index];
    v.set (m.field, m.op, m.rule == Rule::invertedLevel ? attenuationFromLevel (value) : value);
}

int mirroring (pss::voice::Field field, int op)
{
    const bool perOperator = pss::voice::fieldOf (field).perOperator;
    for (int i = 0; i < count; ++i)
    {
        const auto& m = kMirrors[(size_t) i];
        // Inverted mirrors never match, so totalLevel gives -1. The operator is ignored for fields
        // that are not per operator.
        if (m.field == field && m.rule == Rule::asStored && (! perOperator || m.op == op))
            return i;
    }
    return -1;
}

} // namespace panel
