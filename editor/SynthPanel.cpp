/*
 * Draws and edits the synthesizer area on two pages chosen by the shared Model's deepPage. PANEL
 * lists the nine PANEL parameters and sketches both operators' envelopes. DEEP EDIT shows a table
 * of voice-field rows, waveform buttons and RANDOM. A row linked to a PANEL parameter writes
 * through that Bound's attachment as a host gesture. Any other edit copies the processor's
 * edit-buffer voice, changes the copy, and pushes only the bytes that differ through
 * pushVoiceEdit. Drag state (dragBound for parameter drags, dragRow for voice-field drags) lasts
 * from mouseDown to mouseUp, which ends any gesture that mouseDown began.
 */
#include "SynthPanel.h"

#include "FactoryBank.h"
#include "PanelMapping.h"
#include "PluginProcessor.h"
#include "TechnoBank.h"
#include "Theme.h"

#include <cmath>

namespace editor
{
namespace
{

const juce::Colour kRowCaption { 0xffcfd4e2 };
const juce::Colour kNumberBox { 0xff3a4052 };


using Row = SynthPanel::DeepRow;

// A row over one field of the voice, from 0 to the field's largest value. It
// edits the PANEL parameter that shows the field, where there is one.
Row fieldRow (const char* label, pss::voice::Field field, int op, bool inverted = false)
{
    Row row;
    row.label = label;
    row.op = op;
    row.min = 0;
    // The row spans 0 to the field's own largest value.
    row.max = pss::voice::fieldOf (field).maximum();
    // This is the PANEL row that mirrors this field for this operator. A negative value makes the
    // row read and write the voice bytes instead, as deepValue and setDeepValue check.
    row.link = ::panel::mirroring (field, op);
    row.inverted = inverted;
    // The lambdas capture field and op by value, so they stay valid after the row is copied into
    // the table.
    row.get = [field, op] (const pss::VoiceRecord& v) { return v.get (field, op); };
    row.set = [field, op] (pss::VoiceRecord& v, int value) { v.set (field, op, value); };
    return row;
}

Row fineDetune (int op)
{
    Row row;
    row.label = "Fine detune";
    row.op = op;
    // The range is symmetric about zero and goes through the voice's own fine-detune accessors
    // rather than a field.
    row.min = -pss::VoiceRecord::kMaxFineDetune;
    row.max = pss::VoiceRecord::kMaxFineDetune;
    row.get = [op] (const pss::VoiceRecord& v) { return v.fineDetune (op); };
    row.set = [op] (pss::VoiceRecord& v, int value) { v.setFineDetune (op, value); };
    return row;
}

// The bytes RANDOM draws from stock voices: every byte that holds a field of
// the sound, in byte order; the voice's own switch bits stay as they are.
constexpr auto kDrawnBytes = []
{
    // The immediately invoked lambda builds this table at compile time, with one flag per voice
    // byte.
    std::array<bool, pss::VoiceRecord::kSize> drawn {};
    for (int f = 0; f < pss::voice::fieldCount; ++f)
    {
        // Skipping the two switch fields keeps the voice's own vibrato and sustain switches when
        // RANDOM runs.
        if (f == pss::voice::vibratoSwitch || f == pss::voice::sustainSwitch)
            continue;
        const auto& field = pss::voice::kFields[(size_t) f];
        // A per-operator field marks the byte of each of the two operators. A common field marks
        // only its op 0 byte.
        for (int op = 0; op < (field.perOperator ? 2 : 1); ++op)
            drawn[(size_t) field.index (op)] = true;
    }
    return drawn;
}();

juce::Path waveIcon (float x, int waveform)
{
    juce::Path p;
    p.startNewSubPath (x + 2.0f, 306.5f);
    // The icon uses 24 segments across 13 units. At n = 6, s = 1, so case 0 gives f = -15, a point
    // at x + 5.25, y 300.8. At n = 18, s = -1, so cases 2 and default stay on the 306.5 baseline.
    for (int n = 1; n <= 24; ++n)
    {
        const float s = std::sin (juce::MathConstants<float>::twoPi * (float) n / 24.0f);
        float f = 0.0f;
        switch (waveform)
        {
            case 0: f = -15.0f * s; break;
            case 1: f = -15.0f * std::abs (s) * s; break;
            case 2: f = -15.0f * juce::jmax (s, 0.0f); break;
            default: f = -15.0f * juce::jmax (std::abs (s) * s, 0.0f); break;
        }
        p.lineTo (x + 2.0f + 13.0f * (float) n / 24.0f, 306.5f + 0.38f * f);
    }
    return p;
}

} // namespace

std::vector<SynthPanel::DeepRow> SynthPanel::deepRows()
{
    using namespace pss::voice;
    std::vector<DeepRow> table;
    // Order matters: deepRow places the first 2 * kOperatorRows entries as two operator columns
    // (OP1, then OP2). The four common rows with op -1 follow.
    for (int op = 0; op < 2; ++op)
    {
        table.push_back (fieldRow ("Frequency", multiple, op));
        table.push_back (fineDetune (op));
        table.push_back (fieldRow ("Coarse +600c", coarse600, op));
        table.push_back (fieldRow ("Attack", attackRate, op));
        table.push_back (fieldRow ("Decay 1", decay1Rate, op));
        // Inverted rows are displayed as 15 - v in paintDeepPage, while the stored value is
        // unchanged.
        table.push_back (fieldRow ("Sustain level", sustainLevel, op, true));
        table.push_back (fieldRow ("Decay 2", decay2Rate, op));
        table.push_back (fieldRow ("Release", releaseRate, op));
        table.push_back (fieldRow ("Sustain rel.", sustainReleaseRate, op));
        table.push_back (fieldRow ("Rate scaling", rateScaling, op));
        table.push_back (fieldRow ("Level scale lo", levelScaleLo, op));
        table.push_back (fieldRow ("Level scale hi", levelScaleHi, op));
        table.push_back (fieldRow ("AM enable", amEnable, op));
    }
    table.push_back (fieldRow ("Feedback", feedback, -1));
    table.push_back (fieldRow ("PM sens", pmSensitivity, -1));
    table.push_back (fieldRow ("AM sens", amSensitivity, -1));
    table.push_back (fieldRow ("Vib delay", vibratoDelay, -1));
    return table;
}

// The row table is built once per panel and indexed by deepRow, deepRowAt and the drag state.
SynthPanel::SynthPanel (Model& m) : model (&m), rows (deepRows()) {}

// Rows are 30 units high on a 33-unit pitch. Row 3, for example, starts at y 30 + 99 = 129.
juce::Rectangle<float> SynthPanel::panelRow (int r) { return { 10.0f, 30.0f + 33.0f * (float) r, 304.0f, 30.0f }; }

juce::Rectangle<float> SynthPanel::deepRow (int i)
{
    if (i < 2 * kOperatorRows)
    {
        const int op = i / kOperatorRows;
        // Operator rows stack in a column per operator, at x 10 for op 0 and x 166 for op 1, on a
        // 19-unit pitch from y 50.
        return { 10.0f + 156.0f * (float) op, 50.0f + 19.0f * (float) (i % kOperatorRows), 148.0f, 19.0f };
    }
    const int j = i - 2 * kOperatorRows;
    // Common rows fill two columns left to right. j = 3 lands at x 166, y 338 + 19 = 357.
    return { 10.0f + 156.0f * (float) (j % 2), 338.0f + 19.0f * (float) (j / 2), 148.0f, 19.0f };
}

juce::Rectangle<float> SynthPanel::waveButton (int op, int w)
{
    // Op 0's four buttons start at x 82 and op 1's at x 238, each 19 apart, so op 1's fourth
    // button starts at x 295.
    return { (op == 0 ? 82.0f : 238.0f) + 19.0f * (float) w, 299.0f, 17.0f, 15.0f };
}

int SynthPanel::panelRowAt (juce::Point<float> p)
{
    for (int r = 0; r < 9; ++r)
        if (panelRow (r).contains (p))
            return r;
    // Returns -1 when the point is on no row.
    return -1;
}

int SynthPanel::deepRowAt (juce::Point<float> p)
{
    // The four extra rows are the common rows pushed after both operator blocks.
    for (int i = 0; i < 2 * kOperatorRows + 4; ++i)
        if (deepRow (i).contains (p))
            return i;
    return -1;
}

float SynthPanel::deepStep (const DeepRow& row)
{
    // This gives pixels of drag per value step. The whole range shares kDeepSweep, so a 0..15 row
    // gets kDeepSweep / 16, and wide ranges are floored at kDeepMinStep.
    return juce::jmax (kDeepSweep / (float) (row.max - row.min + 1), kDeepMinStep);
}

int SynthPanel::deepValue (int i) const
{
    const auto& row = rows[(size_t) i];
    // A linked row shows its PANEL Bound's rounded value, so both pages agree.
    if (row.link >= 0)
        return juce::roundToInt (model->panel[(size_t) row.link]->value);
    return row.get (model->processor->editBufferVoice());
}

void SynthPanel::setDeepValue (int i, int value)
{
    const auto& row = rows[(size_t) i];
    // The value is clamped to the row's range first. A linked row is then clamped again to the
    // parameter's own range.
    const int v = juce::jlimit (row.min, row.max, value);
    if (row.link >= 0)
    {
        auto& bound = *model->panel[(size_t) row.link];
        bound.attachment.setValueAsCompleteGesture (juce::jlimit (bound.min(), bound.max(), (float) v));
        return;
    }
    auto voice = model->processor->editBufferVoice();
    // An unchanged value returns early, so no bytes are pushed and no repaint happens.
    if (row.get (voice) == v)
        return;
    row.set (voice, v);
    pushChanges (voice);
    repaint();
}

void SynthPanel::setWaveform (int op, int waveform)
{
    auto voice = model->processor->editBufferVoice();
    voice.set (pss::voice::waveform, op, waveform);
    const int index = pss::voice::fieldOf (pss::voice::waveform).index (op);
    // Only the waveform field's byte is pushed, even when the value is unchanged.
    model->processor->pushVoiceEdit (index, voice[(size_t) index]);
    repaint();
}

void SynthPanel::pushChanges (const pss::VoiceRecord& changed)
{
    // The changed copy is compared with a fresh read of the edit buffer. Only differing bytes are
    // pushed, one call per byte, so an identical record pushes nothing.
    const auto current = model->processor->editBufferVoice();
    for (size_t i = 0; i < pss::VoiceRecord::kSize; ++i)
        if (changed[i] != current[i])
            model->processor->pushVoiceEdit ((int) i, changed[i]);
}

void SynthPanel::randomise()
{
    // The generator is seeded lazily, on the first RANDOM press only.
    if (! randomSeeded)
    {
        random.setSeedRandomly();
        randomSeeded = true;
    }

    auto voice = model->processor->editBufferVoice();
    for (size_t index = 0; index < kDrawnBytes.size(); ++index)
    {
        if (! kDrawnBytes[index])
            continue;
        // Each drawn byte picks its own source voice. r below 100 selects factory voice r, and
        // 100..199 selects techno voice r - 100, so both tables need at least 100 voices.
        const int r = random.nextInt (200);
        const auto& source = r < 100 ? pss::rom::kPresets[(size_t) r] : pss::techno::kPresets[(size_t) (r - 100)];
        voice[index] = source[index];
    }

    // The carrier must speak: a quick enough attack and a moderate level.
    constexpr int carrier = 1;
    // The carrier's attack is raised to at least 28. Its level is clamped to 8..24, so 40 becomes
    // 24 and 3 becomes 8.
    voice.set (pss::voice::attackRate, carrier, juce::jmax (voice.attackRate (carrier), 28));
    voice.set (pss::voice::totalLevel, carrier, juce::jlimit (8, 24, voice.totalLevel (carrier)));

    pushChanges (voice);

    // The PANEL parameters are set from the new voice in normalised form, so the host and the
    // Bounds pick up the drawn values.
    for (int r = 0; r < ::panel::count; ++r)
    {
        auto* parameter = model->panel[(size_t) r]->parameter;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) ::panel::read (voice, r)));
    }
}

void SynthPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (panelTab.contains (p) || deepTab.contains (p))
    {
        // A click on either tab sets the page, DEEP EDIT exactly when the deep tab is hit.
        model->deepPage = deepTab.contains (p);
        repaint();
        return;
    }

    if (! model->deepPage)
    {
        if (const int r = panelRowAt (p); r >= 0)
        {
            model->focusRow = r;
            // A PANEL row drags vertically through its Bound, starting from the value at
            // mouse-down, at kPanelStep per step.
            dragHorizontal = false;
            dragBound = model->panel[(size_t) r].get();
            dragStart = dragBound->value;
            dragStep = kPanelStep;
            dragBound->attachment.beginGesture();
            // focusRow is not a parameter, so no Bound fires. The model's onChange is called
            // directly so the other panels repaint too.
            if (model->onChange)
                model->onChange();
        }
        return;
    }

    if (randomButton.contains (p))
    {
        randomise();
        repaint();
        return;
    }

    // Waveform buttons are checked before rows.
    for (int op = 0; op < 2; ++op)
        for (int w = 0; w < 4; ++w)
            if (waveButton (op, w).contains (p))
            {
                setWaveform (op, w);
                return;
            }

    if (const int i = deepRowAt (p); i >= 0)
    {
        const auto& row = rows[(size_t) i];
        dragRow = i;
        // An unlinked row only records its start value. mouseDrag then edits it through
        // setDeepValue, and no gesture is opened.
        if (row.link < 0)
        {
            dragStartValue = row.get (model->processor->editBufferVoice());
            return;
        }
        dragBound = model->panel[(size_t) row.link].get();
        dragStart = dragBound->value;
        dragStartValue = juce::roundToInt (dragStart);
        // A linked row drags horizontally through the Bound, at the row's deep step, inside a host
        // gesture.
        dragHorizontal = true;
        dragStep = deepStep (row);
        dragBound->attachment.beginGesture();
    }
}

void SynthPanel::mouseDrag (const juce::MouseEvent& e)
{
    const auto offset = e.position - e.mouseDownPosition;
    if (dragBound != nullptr)
    {
        // Vertical travel is negated so that dragging up raises the value.
        const int d = dragHorizontal ? juce::roundToInt (offset.x) : -juce::roundToInt (offset.y);
        dragBound->dragBy (dragStart, d, dragStep);
        return;
    }
    if (dragRow < 0)
        return;

    const int travel = juce::roundToInt (offset.x);
    // For example, a start of 6, 25 pixels of travel and a step of 10 give 6 + 3 = 9. setDeepValue
    // then clamps it and skips unchanged values.
    setDeepValue (dragRow, dragStartValue + (int) std::round ((float) travel / deepStep (rows[(size_t) dragRow])));
}

void SynthPanel::mouseUp (const juce::MouseEvent&)
{
    // This ends the gesture begun in mouseDown, and both drag markers are cleared so the next
    // press starts fresh.
    if (dragBound != nullptr)
        dragBound->attachment.endGesture();
    dragBound = nullptr;
    dragRow = -1;
}

void SynthPanel::mouseMove (const juce::MouseEvent& e)
{
    bool changed = false;
    // On the deep page, a repaint is needed when the pointer crosses RANDOM's edge in either
    // direction.
    if (model->deepPage && randomButton.contains (e.position) != randomButton.contains (lastMouse))
        changed = true;
    lastMouse = e.position;

    // Hover on the page that is not shown is forced to -1.
    const int row = model->deepPage ? -1 : panelRowAt (e.position);
    const int deep = model->deepPage ? deepRowAt (e.position) : -1;
    if (row != hoverRow || deep != hoverDeep)
        changed = true;
    hoverRow = row;
    hoverDeep = deep;
    if (changed)
        repaint();
}

void SynthPanel::mouseExit (const juce::MouseEvent&)
{
    hoverRow = hoverDeep = -1;
    lastMouse = {};
    repaint();
}

void SynthPanel::paint (juce::Graphics& g)
{
    const auto& fonts = theme::Fonts::get();
    const auto bounds = getLocalBounds().toFloat();

    theme::paintFrame (g, bounds, theme::step2);

    g.setColour (theme::textDim);
    g.setFont (fonts.panel (12.0f, true).withExtraKerningFactor (0.14f));
    g.drawText ("DIGITAL SYNTHESIZER", juce::Rectangle<float> (12, 5, 180, 16), juce::Justification::centredLeft,
                false);

    g.setFont (fonts.panelSemi (12.0f).withExtraKerningFactor (0.08f));
    for (const bool deep : { false, true })
    {
        const auto area = deep ? deepTab : panelTab;
        const bool active = deep == model->deepPage;
        g.setColour (active ? theme::text : theme::textDim);
        g.drawText (deep ? "DEEP EDIT" : "PANEL", area, juce::Justification::centred, false);
        if (active)
        {
            g.setColour (theme::blue);
            g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        }
    }

    // The edit buffer is read once per paint and handed to whichever page is shown.
    const auto voice = model->processor->editBufferVoice();
    if (model->deepPage)
        paintDeepPage (g, voice);
    else
        paintPanelPage (g, voice);
}

void SynthPanel::paintPanelPage (juce::Graphics& g, const pss::VoiceRecord& voice)
{
    const auto& fonts = theme::Fonts::get();
    for (int r = 0; r < 9; ++r)
    {
        const auto area = panelRow (r);
        const float y = area.getY();
        const bool focused = r == model->focusRow;
        // The focused row's tint and outline take precedence over the hover fill.
        if (focused)
        {
            g.setColour (theme::blue.withAlpha ((juce::uint8) 0x1a));
            g.fillRoundedRectangle (area, 3.0f);
            g.setColour (theme::blue);
            g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        }
        else if (r == hoverRow)
        {
            g.setColour (theme::step3);
            g.fillRoundedRectangle (area, 3.0f);
        }

        const juce::Rectangle<float> box (16, y + 6, 18, 18);
        g.setColour (focused ? theme::orange : kNumberBox);
        g.drawRoundedRectangle (box.reduced (0.5f), 2.0f, 1.0f);
        g.setColour (focused ? theme::orange : theme::textDim);
        g.setFont (fonts.panel (11.5f, true));
        g.drawText (juce::String (r), box, juce::Justification::centred, false);

        g.setColour (kRowCaption);
        g.setFont (fonts.panel (15.0f, false).withExtraKerningFactor (0.03f));
        g.drawText (juce::String (kPanelNames[(size_t) r]).toUpperCase(), juce::Rectangle<float> (44, y, 270, 30),
                    juce::Justification::centredLeft, false);

        // Only operator rows get an OP label, so kPanelOp 0 reads OP1 and 1 reads OP2.
        if (kPanelOp[(size_t) r] >= 0)
        {
            g.setColour (theme::textFaint);
            g.setFont (fonts.panelSemi (11.0f).withExtraKerningFactor (0.08f));
            g.drawText ("OP" + juce::String (kPanelOp[(size_t) r] + 1), juce::Rectangle<float> (230, y, 40, 30),
                        juce::Justification::centredLeft, false);
        }

        g.setColour (theme::text);
        g.setFont (fonts.panelSemi (15.0f));
        g.drawText (juce::String (juce::roundToInt (model->panel[(size_t) r]->value)),
                    juce::Rectangle<float> (10, y, 296, 30), juce::Justification::centredRight, false);
    }

    g.setColour (theme::rule);
    g.fillRect (10.0f, 332.0f, 304.0f, 1.0f);
    g.fillRect (238.0f, 332.0f, 1.0f, 58.0f);

    // k maps 0..63 onto 60.8 units. Attack 63 gives a = 0, a vertical rise, and 0 gives 60.8.
    // Sustain level 15 puts s at 54, the y 386 floor, and 0 puts it at 6 (y 338). Release 15 ends
    // at the 238 divider, and release 0 at 238 + 57.9.
    constexpr float k = 60.8f / 63.0f;
    for (int op = 0; op < 2; ++op)
    {
        const float A = (float) voice.attackRate (op);
        const float D1 = (float) voice.decay1Rate (op);
        const float D2 = (float) voice.decay2Rate (op);
        const float L = (float) voice.sustainLevel (op);
        const float R = (float) voice.releaseRate (op);
        const float a = (63.0f - A) * k;
        // The end of decay 1 is capped at 228, the divider at x 238.
        const float b = juce::jmin (228.0f, a + (63.0f - D1) * k);
        const float s = 54.0f - 3.2f * (15.0f - L);
        // Decay 2 moves the line from s toward the floor in proportion to D2 / 63, reaching it at
        // 63.
        const float e = s + D2 * (54.0f - s) / 63.0f;
        const float c = juce::jmin (304.0f, 228.0f + (60.0f - 4.0f * R) * k);

        juce::Path envelope;
        envelope.startNewSubPath (10.0f, 386.0f);
        envelope.lineTo (10.0f + a, 338.0f);
        envelope.lineTo (10.0f + b, 332.0f + s);
        envelope.lineTo (238.0f, 332.0f + e);
        envelope.lineTo (10.0f + c, 386.0f);
        g.setColour (op == 0 ? theme::egModulator : theme::blueText);
        g.strokePath (envelope, juce::PathStrokeType (1.4f));
    }
}

void SynthPanel::paintDeepPage (juce::Graphics& g, const pss::VoiceRecord& voice)
{
    const auto& fonts = theme::Fonts::get();

    g.setColour (theme::textDim);
    g.setFont (fonts.panel (11.0f, true).withExtraKerningFactor (0.14f));
    g.drawText ("OP1 MODULATOR", juce::Rectangle<float> (10, 30, 148, 14), juce::Justification::centredLeft, false);
    g.drawText ("OP2 CARRIER", juce::Rectangle<float> (166, 30, 148, 14), juce::Justification::centredLeft, false);
    g.drawText ("COMMON", juce::Rectangle<float> (10, 320, 148, 14), juce::Justification::centredLeft, false);
    g.setColour (theme::rule);
    g.fillRect (10.0f, 45.0f, 148.0f, 1.0f);
    g.fillRect (166.0f, 45.0f, 148.0f, 1.0f);
    g.fillRect (10.0f, 335.0f, 304.0f, 1.0f);

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto area = deepRow (i);
        const float x = area.getX(), y = area.getY();
        // A linked row shows its PANEL Bound's value rather than the voice byte, matching
        // deepValue.
        const int v = row.link >= 0 ? juce::roundToInt (model->panel[(size_t) row.link]->value) : row.get (voice);

        g.setColour (i == hoverDeep ? theme::text : kRowCaption);
        g.setFont (fonts.panel (12.5f, false));
        g.drawText (row.label, juce::Rectangle<float> (x, y, 70, 19), juce::Justification::centredLeft, false);

        g.setColour (theme::step3);
        g.fillRoundedRectangle (x + 72, y + 7.5f, 50, 4, 2.0f);
        // The bar is proportional to the value's place in the range. A 0..15 row at 6 gives 20
        // units, and a value at min gives zero width.
        const float bar = juce::jmax (0.0f, (float) (v - row.min) * 50.0f / (float) (row.max - row.min));
        g.setColour (theme::blue);
        g.fillRoundedRectangle (x + 72, y + 7.5f, bar, 4, 2.0f);

        g.setColour (theme::text);
        g.setFont (fonts.panelSemi (12.5f));
        // An inverted row at stored 3 shows 12.
        g.drawText (juce::String (row.inverted ? 15 - v : v), juce::Rectangle<float> (x + 124, y, 24, 19),
                    juce::Justification::centredRight, false);
    }

    g.setColour (kRowCaption);
    g.setFont (fonts.panel (12.5f, false));
    g.drawText ("Waveform", juce::Rectangle<float> (10, 297, 70, 19), juce::Justification::centredLeft, false);
    g.drawText ("Waveform", juce::Rectangle<float> (166, 297, 70, 19), juce::Justification::centredLeft, false);

    for (int op = 0; op < 2; ++op)
        for (int w = 0; w < 4; ++w)
        {
            const auto area = waveButton (op, w);
            // The waveform the voice holds is drawn tinted and outlined.
            const bool current = voice.waveform (op) == w;
            g.setColour (current ? theme::blue.withAlpha ((juce::uint8) 0x2e) : theme::step3);
            g.fillRoundedRectangle (area, 2.0f);
            g.setColour (current ? theme::blue : theme::rule);
            g.drawRoundedRectangle (area.reduced (0.5f), 2.0f, 1.0f);
            g.setColour (theme::text);
            g.strokePath (waveIcon (area.getX(), w), juce::PathStrokeType (1.2f));
        }

    // isMouseOver clears the highlight once the pointer has left, whatever lastMouse holds.
    const bool hovered = randomButton.contains (lastMouse) && isMouseOver();
    g.setColour (hovered ? theme::step3 : theme::step1);
    g.fillRoundedRectangle (randomButton, 3.0f);
    g.setColour (hovered ? theme::blue : theme::rule);
    g.drawRoundedRectangle (randomButton.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (theme::text);
    g.setFont (fonts.panelSemi (11.5f).withExtraKerningFactor (0.08f));
    g.drawText ("RANDOM", randomButton, juce::Justification::centred, false);
}

} // namespace editor
