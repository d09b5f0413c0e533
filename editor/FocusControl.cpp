/*
 * Gives the custom-painted panels keyboard focus and an accessible description through transparent
 * FocusControl components laid over each control. forParameter turns a bound parameter into
 * actions, keyPressed maps the navigation keys onto those actions, and makeAccessibilityHandler
 * reports the role, the value text and any press action. makeFocusControls builds one control per
 * panel control, with closures over the model and the panels, offsets each area by its panel's
 * position, then numbers the Tab order in creation order. The closures hold references to the
 * model and the panels, so those must outlive the controls.
 */
#include "FocusControl.h"

#include "EffectsBar.h"
#include "FilterStrip.h"
#include "KeyboardView.h"
#include "PluginProcessor.h"
#include "SynthPanel.h"
#include "Theme.h"
#include "TopBar.h"
#include "VoiceChart.h"
#include "VoiceNumber.h"

namespace editor
{

namespace
{
    // Read-only value for assistive software: it reports the text function's current result, or
    // empty text when no function was given, and ignores any attempt to set it.
    class ValueText : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ValueText (std::function<juce::String()> text) : valueText (std::move (text)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return valueText ? valueText() : juce::String(); }
        void setValueAsString (const juce::String&) override {}

    private:
        std::function<juce::String()> valueText;
    };

    // Clamps to the bound's own range before setting, so a step past either end lands on the end.
    // The value goes in as one complete gesture.
    void setTo (Bound& bound, float value)
    {
        bound.attachment.setValueAsCompleteGesture (juce::jlimit (bound.min(), bound.max(), value));
    }
} // namespace

// Neither this component nor any child takes mouse clicks, so the mouse reaches the panel beneath
// while Tab can still land here.
FocusControl::FocusControl (const juce::String& title, Actions a) : actions (std::move (a))
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, false);
}

// The role follows the parameter's class: a bool is a toggle button, a choice a combo box, and
// anything else a slider.
FocusControl::Actions FocusControl::forParameter (Bound& bound)
{
    Actions a;
    auto* parameter = bound.parameter;
    const auto& range = parameter->getNormalisableRange();
    const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
    const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
    // With no interval the step is a hundredth of the span: a range of 0 to 1 steps by 0.01, and
    // Page Up's ten steps move it by 0.1.
    const float interval = range.interval > 0.0f ? range.interval : (range.end - range.start) / 100.0f;

    a.role = isSwitch ? juce::AccessibilityRole::toggleButton
                      : isChoice ? juce::AccessibilityRole::comboBox : juce::AccessibilityRole::slider;
    a.value = [parameter] { return parameter->getCurrentValueAsText(); };
    // The step builds on the bound's current value, e.g. value 3, interval 1 and Page Down (-10
    // steps) gives -7, which setTo clamps to min.
    a.step = [&bound, interval] (int steps) { setTo (bound, bound.value + (float) steps * interval); };
    a.jump = [&bound] (bool end) { setTo (bound, end ? bound.max() : bound.min()); };
    // A press adds one and wraps after max: a choice with min 0 and max 2 goes 0, 1, 2, 0, and a
    // switch goes 0, 1, 0.
    if (isSwitch || isChoice)
        a.press = [&bound] { setTo (bound, bound.value >= bound.max() ? bound.min() : bound.value + 1.0f); };
    return a;
}

// Returning false leaves the key unconsumed, so Cmd and Alt combinations reach other listeners
// such as menu shortcuts.
bool FocusControl::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if (key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    // Without a step action the arrow and page keys report false and pass on. After a step the
    // control repaints its area.
    auto stepBy = [this] (int steps)
    {
        if (! actions.step)
            return false;
        actions.step (steps);
        repaint();
        return true;
    };
    // Left and Right use across when there is one; otherwise they fall back to stepping, Right up
    // and Left down.
    auto acrossBy = [&] (int steps)
    {
        if (! actions.across)
            return stepBy (steps);
        actions.across (steps);
        return true;
    };

    // upStepsDown flips Up, Down, Page Up and Page Down but not Left and Right: in the voice grid
    // Up moves to the slot one lower.
    const int up = actions.upStepsDown ? -1 : 1;
    if (code == juce::KeyPress::upKey)
        return stepBy (up);
    if (code == juce::KeyPress::downKey)
        return stepBy (-up);
    if (code == juce::KeyPress::rightKey)
        return acrossBy (1);
    if (code == juce::KeyPress::leftKey)
        return acrossBy (-1);
    if (code == juce::KeyPress::pageUpKey)
        return stepBy (up * actions.pageSteps);
    if (code == juce::KeyPress::pageDownKey)
        return stepBy (-up * actions.pageSteps);
    // Home and End are consumed only when a jump exists; otherwise they fall through to false.
    if ((code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey) && actions.jump)
    {
        actions.jump (code == juce::KeyPress::endKey);
        return true;
    }
    if ((code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey) && actions.press)
    {
        actions.press();
        return true;
    }
    return false;
}

// Only the focused control draws. The inset of half the stroke keeps the 2-pixel ring inside the
// component.
void FocusControl::paint (juce::Graphics& g)
{
    if (! hasKeyboardFocus (false))
        return;
    g.setColour (theme::orange);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (kRingThickness / 2), 3.0f, kRingThickness);
}

// shown is consulted only here, so visibility follows the panels only as often as update is
// called; no shown function means always visible.
void FocusControl::update()
{
    setVisible (actions.shown == nullptr || actions.shown());
}

// The press action is offered only when one exists. The value interface is always attached, even
// when it yields empty text.
std::unique_ptr<juce::AccessibilityHandler> FocusControl::makeAccessibilityHandler()
{
    juce::AccessibilityActions accessibilityActions;
    if (actions.press)
        accessibilityActions.addAction (juce::AccessibilityActionType::press, [this] { actions.press(); });
    return std::make_unique<juce::AccessibilityHandler> (
        *this, actions.role, std::move (accessibilityActions),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ValueText> (actions.value) });
}

// Each control's area is panel-local; add offsets it by the panel's position and rounds outward to
// whole pixels, e.g. (196, 16, 132, 32) on a panel at (0, 600) becomes (196, 616, 132, 32).
std::vector<std::unique_ptr<FocusControl>> makeFocusControls (Model& model, TopBar& top, VoiceChart& chart, SynthPanel& synth,
                                                              EffectsBar& effects, FilterStrip& filter, KeyboardView& keyboard)
{
    std::vector<std::unique_ptr<FocusControl>> controls;
    auto add = [&controls] (juce::Component& panel, juce::Rectangle<float> area, const juce::String& title, FocusControl::Actions a)
    {
        auto control = std::make_unique<FocusControl> (title, std::move (a));
        control->setBounds (area.translated ((float) panel.getX(), (float) panel.getY()).getSmallestIntegerContainer());
        controls.push_back (std::move (control));
    };
    // Button actions keep the default button role: a value text and a press.
    auto button = [] (std::function<juce::String()> value, std::function<void()> press)
    {
        FocusControl::Actions a;
        a.value = std::move (value);
        a.press = std::move (press);
        return a;
    };
    // The closures copy this pointer rather than referring to the parameter.
    auto* m = &model;

    // The top bar: the tuning's menu, the voice number and the focused PANEL row's value, each
    // with its - and +.
    add (top, TopBar::tuningBox, "Tuning", button ([m] { return m->processor->tuning().name(); },
                                                   [&top] { top.openTuningMenu(); }));
    {
        FocusControl::Actions a;
        a.role = juce::AccessibilityRole::slider;
        a.value = [m] { return m->processor->programName (m->voiceNumber()); };
        a.step = [&top] (int steps) { top.stepVoiceBy (steps); };
        // The control spans the number box through its up arrow, so one focus stop covers both.
        add (top, TopBar::voiceBox.getUnion (TopBar::voiceUp), "Voice number", a);
    }
    {
        FocusControl::Actions a;
        a.role = juce::AccessibilityRole::slider;
        a.value = [m]
        {
            // focusRow is clamped to the nine rows (0 to 8) before it indexes panel.
            const int row = juce::jlimit (0, 8, m->focusRow);
            return TopBar::focusCaption (row) + " " + m->panel[(size_t) row]->parameter->getCurrentValueAsText();
        };
        a.step = [&top] (int steps) { top.stepFocusedValue (steps); };
        add (top, TopBar::valueBox.getUnion (TopBar::valueUp), "Focused value", a);
    }

    // The voice chart: bank tabs, SHARE, SAVE, the grid of voices and the USER buttons.
    for (int b = 0; b < 3; ++b)
    {
        // Tabs report whether their bank is shown. A press simulates a click at the tab's centre,
        // so it takes the chart's own click path.
        auto a = button ([m, b] { return juce::String (m->chartBank == b ? "shown" : "not shown"); },
                         [&chart, b] { chart.clickAt (VoiceChart::bankTabs[(size_t) b].getCentre()); });
        a.role = juce::AccessibilityRole::radioButton;
        add (chart, VoiceChart::bankTabs[(size_t) b], juce::String (VoiceChart::bankNames[(size_t) b]) + " bank", a);
    }
    add (chart, VoiceChart::shareButton, "Share", button ([] { return juce::String ("menu"); },
                                                          [&chart] { chart.openShareMenu(); }));
    add (chart, VoiceChart::saveButton, "Save to USER bank", button ([] { return juce::String ("dialog"); },
                                                                      [&chart] { chart.openSaveDialog(); }));
    {
        // The grid moves the selection: Up and Down by one voice, Left and Right by a column of 20,
        // within the bank shown; a voice of another bank starts at the shown bank's first.
        FocusControl::Actions a;
        // The grid is a list whose value is the name of the current voice.
        a.role = juce::AccessibilityRole::list;
        a.value = [m] { return m->processor->programName (m->voiceNumber()); };
        auto select = [m, &chart] (int slot)
        {
            // Clamps the slot to the bank, builds the voice number in the shown bank, sets the
            // voice parameter, then repaints the chart.
            const int n = voiceNumber::number (m->chartBank, juce::jlimit (0, voiceNumber::kSlots - 1, slot));
            setTo (*m->voice, (float) n);
            chart.repaint();
        };
        // -1 means the current voice is in another bank, which makes every step select slot 0.
        auto shownSlot = [m]
        {
            const int v = m->voiceNumber();
            return voiceNumber::bank (v) == m->chartBank ? voiceNumber::slot (v) : -1;
        };
        // Example: slot 3 and Right gives 3 + 20 = 23; Left gives -17, clamped to slot 0.
        a.step = [select, shownSlot] (int steps) { const int s = shownSlot(); select (s < 0 ? 0 : s + steps); };
        a.across = [select, shownSlot] (int steps) { const int s = shownSlot(); select (s < 0 ? 0 : s + steps * VoiceChart::kRows); };
        a.upStepsDown = true;
        a.pageSteps = VoiceChart::kRows;
        a.jump = [select] (bool end) { select (end ? voiceNumber::kSlots - 1 : 0); };
        // One control covers the whole grid, from the first cell's rectangle to the last's.
        const auto grid = VoiceChart::cell (0).getUnion (VoiceChart::cell (voiceNumber::kSlots - 1));
        add (chart, grid, "Voices", a);
    }
    const std::pair<const char*, juce::Rectangle<float>> userButtons[] = {
        { "Rename", VoiceChart::renameButton }, { "Delete", VoiceChart::deleteButton },
        { "Move up", VoiceChart::moveUpButton }, { "Move down", VoiceChart::moveDownButton },
    };
    for (const auto& [title, area] : userButtons)
    {
        // These buttons report whether a USER slot is current. Each press clicks at its own
        // button's centre, copied per button, and the buttons show only while the USER bank is
        // shown.
        auto a = button ([&chart] { return juce::String (chart.currentUserSlot() >= 0 ? "available" : "unavailable"); },
                         [&chart, centre = area.getCentre()] { chart.clickAt (centre); });
        a.shown = [m] { return m->chartBank == voiceNumber::kUser; };
        add (chart, area, title, a);
    }

    // The synth panel: its two pages and, on the PANEL page, the nine rows.
    const std::pair<const char*, juce::Rectangle<float>> pages[] = { { "Panel page", SynthPanel::panelTab },
                                                                     { "Deep edit page", SynthPanel::deepTab } };
    for (int page = 0; page < 2; ++page)
    {
        // A page tab's press switches the page on the model and repaints the synth panel.
        auto a = button ([m, page] { return juce::String (m->deepPage == (page == 1) ? "shown" : "not shown"); },
                         [m, &synth, page] { m->deepPage = page == 1; synth.repaint(); });
        a.role = juce::AccessibilityRole::radioButton;
        add (synth, pages[page].second, pages[page].first, a);
    }
    for (int r = 0; r < (int) model.panel.size(); ++r)
    {
        // PANEL rows use their parameter's actions. A row with an operator gets a 1-based suffix:
        // op 0 becomes " OP1".
        auto a = FocusControl::forParameter (*model.panel[(size_t) r]);
        a.shown = [m] { return ! m->deepPage; };
        const int op = kPanelOp[(size_t) r];
        add (synth, SynthPanel::panelRow (r),
             juce::String (kPanelNames[(size_t) r]) + (op >= 0 ? " OP" + juce::String (op + 1) : juce::String()), a);
    }
    // On the DEEP EDIT page: each operator's waveform, then every row (inverted rows step as shown).
    for (int op = 0; op < 2; ++op)
    {
        FocusControl::Actions a;
        a.role = juce::AccessibilityRole::comboBox;
        // Waveforms 0 to 3 read as 1 to 4. Steps clamp at the ends, while a press cycles, 3 back
        // to 0.
        a.value = [m, op] { return "wave " + juce::String (m->processor->editBufferVoice().waveform (op) + 1); };
        a.step = [m, &synth, op] (int steps)
        {
            synth.setWaveform (op, juce::jlimit (0, 3, m->processor->editBufferVoice().waveform (op) + steps));
        };
        a.jump = [&synth, op] (bool end) { synth.setWaveform (op, end ? 3 : 0); };
        a.press = [m, &synth, op] { synth.setWaveform (op, (m->processor->editBufferVoice().waveform (op) + 1) % 4); };
        a.shown = [m] { return m->deepPage; };
        add (synth, SynthPanel::waveButton (op, 0).getUnion (SynthPanel::waveButton (op, 3)), "Waveform OP" + juce::String (op + 1), a);
    }
    for (int i = 0; i < (int) synth.rows.size(); ++i)
    {
        const auto& row = synth.rows[(size_t) i];
        FocusControl::Actions a;
        a.role = juce::AccessibilityRole::slider;
        // On an inverted row the stored value v reads as 15 - v and steps run opposite: stored 4
        // reads 11, and Up stores 3, which reads 12.
        const int sign = row.inverted ? -1 : 1;
        a.value = [&synth, i, inverted = row.inverted]
        {
            const int v = synth.deepValue (i);
            return juce::String (inverted ? 15 - v : v);
        };
        a.step = [&synth, i, sign] (int steps) { synth.setDeepValue (i, synth.deepValue (i) + sign * steps); };
        a.jump = [&synth, i, sign, lo = row.min, hi = row.max] (bool end)
        {
            // End picks hi on a plain row but lo on an inverted one, and Home the reverse, so each
            // goes to the top or bottom of the displayed scale.
            synth.setDeepValue (i, (end == (sign > 0)) ? hi : lo);
        };
        a.shown = [m] { return m->deepPage; };
        add (synth, SynthPanel::deepRow (i), row.label + (row.op >= 0 ? " OP" + juce::String (row.op + 1) : juce::String()), a);
    }
    {
        // The Random button repaints the synth panel after randomising.
        auto a = button ([] { return juce::String ("new random voice"); }, [&synth] { synth.randomise(); synth.repaint(); });
        a.shown = [m] { return m->deepPage; };
        add (synth, SynthPanel::randomButton, "Random", a);
    }

    // The effects bar: five switches and four values.
    Bound* switches[] = { model.vibrato.get(), model.sustain.get(), model.reverb.get(), model.portamento.get(), model.sub.get() };
    // The names match the switches array by position, and buttons sit kButtonPitch apart from
    // kButtonX.
    const char* switchNames[] = { "Vibrato", "Sustain", "Reverb", "Portamento", "Sub octave" };
    for (int i = 0; i < 5; ++i)
        add (effects, { EffectsBar::kButtonX + (float) i * EffectsBar::kButtonPitch, EffectsBar::kButtonTop,
                        EffectsBar::kButtonWidth, EffectsBar::kButtonHeight },
             switchNames[i], FocusControl::forParameter (*switches[i]));
    // Knobs have their own x positions in kKnobX, in the same order as the names.
    Bound* knobs[] = { model.subLevel.get(), model.tuning.get(), model.bendRange.get(), model.gain.get() };
    const char* knobNames[] = { "Sub level", "Tune", "Bend range", "Volume" };
    for (int k = 0; k < 4; ++k)
        add (effects, { EffectsBar::kKnobX[k], EffectsBar::kKnobTop, EffectsBar::kKnobWidth, EffectsBar::kKnobHeight },
             knobNames[k], FocusControl::forParameter (*knobs[k]));

    // The filter strip: model, low- or high-pass, cutoff and resonance.
    add (filter, FilterStrip::typeButton, "Filter type", FocusControl::forParameter (*model.filterType));
    // One control spans both the LPF and HPF buttons for the mode parameter.
    add (filter, FilterStrip::lpfButton.getUnion (FilterStrip::hpfButton), "Filter mode",
         FocusControl::forParameter (*model.filterMode));
    add (filter, FilterStrip::cutoffArea, "Cutoff", FocusControl::forParameter (*model.filterCutoff));
    add (filter, FilterStrip::resonanceArea, "Resonance", FocusControl::forParameter (*model.filterResonance));

    // The keyboard: the letters play it wherever the focus is; here the arrows move the octave.
    {
        // The keyboard control has no jump or press, so Home, End, Space and Return pass on.
        FocusControl::Actions a;
        a.role = juce::AccessibilityRole::group;
        a.value = [&keyboard]
        {
            // Note names count middle C as octave 4: a base of 60 reads "C4".
            return "letters play from " + juce::MidiMessage::getMidiNoteName (keyboard.typedBase, true, true, 4);
        };
        a.step = [&keyboard] (int steps)
        {
            // Steps are clamped to one octave each way, so Page Up moves one octave, not ten,
            // within kLowestTypedBase to kHighestTypedBase.
            keyboard.typedBase = juce::jlimit (KeyboardView::kLowestTypedBase, KeyboardView::kHighestTypedBase,
                                               keyboard.typedBase + 12 * juce::jlimit (-1, 1, steps));
            keyboard.repaint();
        };
        // The area is the keyboard below the typed-keys bar, trimmed by kTypedBarY +
        // kTypedBarHeight (15 units).
        add (keyboard, keyboard.getLocalBounds().toFloat().withTrimmedTop (KeyboardView::kTypedBarY + KeyboardView::kTypedBarHeight),
             "Keyboard", a);
    }

    // Tab follows the panels in turn, in the order above, rather than mixing them by height.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // Focus order starts at 1 in creation order. update sets each control's visibility at the
        // start.
        controls[i]->setExplicitFocusOrder ((int) i + 1);
        controls[i]->update();
    }
    return controls;
}

} // namespace editor
