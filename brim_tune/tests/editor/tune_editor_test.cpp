// The pitch corrector's editor driven headless: through its frame hook over an instance in
// this process (scripted frames, a recording setter, the keyboard policy slot), and its
// panels in frames of their own. Gestures are compared write by write, in order.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brim_tune/src/editor/advanced_monitor.h"
#include "brim_tune/src/editor/pitch_display.h"
#include "brim_tune/src/editor/target_notes.h"
#include "brim_tune/src/editor/tune_editor.h"
#include "brim_tune/src/lib/tune_plugin.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/gui/host_keyboard_policy.h"
#include "framework/plugin/gui_context.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/layout_check.h"
#include "framework/testing/offline_host.h"

namespace brimholt::testing {
// Readable gestures in failure messages.
void PrintTo(const RecordingGuiContext::Event& e, std::ostream* os) {
  // The table is indexed by the numeric value of the event's kind, so its order has to follow the
  // enumerators of Kind; for example, a kind with value 1 prints as "set".
  static constexpr const char* kKinds[] = {"begin", "set", "end", "set-state"};
  *os << kKinds[static_cast<int>(e.kind)] << " " << e.id;
  // The value is printed for a set alone, so a failed comparison reads like "begin key", "set key
  // 0.5", "end key".
  if (e.kind == RecordingGuiContext::Event::Kind::Set) *os << " " << e.value;
}
}  // namespace brimholt::testing

namespace brimholt::tune {
namespace {

using testing::RecordingGuiContext;
using Event = RecordingGuiContext::Event;
using Mode = plugin::HostKeyboardPolicy::Mode;

// The gestures of writes in order: begin, set (normalised), end for each.
std::vector<Event> writes(std::initializer_list<std::pair<std::string, float>> list) {
  // One pair becomes three events: {"key", 0} gives begin key, set key 0, end key. The whole
  // triple of one id precedes the next, so comparing against this list also fails when gestures
  // overlap or come in another order.
  std::vector<Event> out;
  for (const auto& [id, normalized] : list) {
    out.push_back(RecordingGuiContext::begin(id));
    out.push_back(RecordingGuiContext::set(id, normalized));
    out.push_back(RecordingGuiContext::end(id));
  }
  return out;
}

// The index is a pitch class counted from C, so note_id(4) is "note_4", the switch for E.
std::string note_id(int i) { return "note_" + std::to_string(i); }

TEST(TunePanelLayout, SectionsAtTheirFractionsOfThePanel) {
  const TunePanelLayout l = tune_panel_layout(gui::Rect::from_ltrb(100.0f, 200.0f, 1100.0f, 700.0f));
  EXPECT_EQ(l.correction, gui::Rect::from_ltrb(100.0f, 200.0f, 530.0f, 510.0f));
  EXPECT_EQ(l.detection, gui::Rect::from_ltrb(540.0f, 200.0f, 1100.0f, 510.0f));
  EXPECT_EQ(l.target_notes, gui::Rect::from_ltrb(100.0f, 520.0f, 770.0f, 660.0f));
  EXPECT_EQ(l.advanced, gui::Rect::from_ltrb(780.0f, 520.0f, 1100.0f, 660.0f));
  EXPECT_EQ(l.footer, gui::Rect::from_ltrb(100.0f, 670.0f, 1100.0f, 700.0f));
}

// The main panel alone in an area of a given height, over a plug-in's records.
struct PanelRig {
  // The order of the members matters: the context is built from the plug-in's parameters, the
  // setter from the context, and the harness comes last because its callback uses all of them.
  // Destruction runs in reverse, so the harness goes first.
  TunePlugin plugin;
  RecordingGuiContext context{*plugin.tune_params()};
  plugin::ParamSetter setter{context};
  // Read by the frame callback each time it runs, so a test sets it before running frames.
  float height = 1000.0f;
  testing::GuiHarness harness{
      [this](gui::Ui& ui) {
        // The fixed box is what gives the panel its available height. The harness is 2400 px tall
        // so that even the 2000 px area of the test below fits in it.
        ui.allocate_ui_with_layout({1500.0f, height}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& box) {
          // The handles point at the plug-in's own records, and the pitch snapshot is taken from
          // the same display record within the frame that draws it.
          const TuneEditorHandles h{plugin.display(), plugin.scale_result(), plugin.tune_params(), plugin.readout()};
          tune_main_panel(box, core::product_info("tune"), setter, h, pitch_snapshot(*h.display), std::nullopt);
        });
      },
      [](gui::Context& ctx) { core::install_theme(ctx, "tune"); }, testing::HarnessOptions{.height = 2400.0f}};

  // Returns the vertical centre of the title's text, which serves for comparing titles with one
  // another. A title that was not drawn records a failure and yields 0, so the test goes on to its
  // other checks.
  float title_top(std::string_view title) const {
    const auto r = harness.text_record(title);
    EXPECT_TRUE(r) << title;
    return r ? r->rect.center().y : 0.0f;
  }
};

TEST(TuneMainPanel, FourTitledSectionsOverAPanelOf100To740Px) {
  // The first number is the height on offer, the second the height the panel should take: 2000 is
  // held down to 740 and 50 is raised to 100.
  for (const auto& [available, panel] : {std::pair{2000.0f, 740.0f}, std::pair{50.0f, 100.0f}}) {
    SCOPED_TRACE(available);
    PanelRig rig;
    rig.height = available;
    rig.harness.run_frames(2);
    const float top = rig.title_top(kCorrectionTitle);
    EXPECT_FLOAT_EQ(rig.title_top(kDetectionTitle), top);
    // The lower row begins 64% down the panel, so its titles sit 473.6 px below the upper ones in
    // the 740 px panel and 64 px below in the 100 px one.
    EXPECT_NEAR(rig.title_top(kTargetNotesTitle) - top, 0.64f * panel, 1e-3f);
    EXPECT_NEAR(rig.title_top(kAdvancedTitle) - top, 0.64f * panel, 1e-3f);
  }
}

// Clicks enter through the harness, the recorder keeps the gestures they cause, and the results
// are read back from the instance's parameters and from the drawn texts. Values set through the
// host stand for changes made outside the editor.
class TuneEditor : public ::testing::Test {
 protected:
  // The instance is activated before the editor is built over it. Two frames give the first click
  // drawn texts to aim at, and the recorder is cleared so that a test compares just its own
  // gestures.
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
    recorder().clear();
  }
  TunePlugin& plugin() { return host_.plugin_as<TunePlugin>(); }
  TuneParams& params() { return *plugin().tune_params(); }
  RecordingGuiContext& recorder() { return *harness_->recorder(); }
  // The extra frame redraws the editor after the click, so texts and colours read next show the
  // new state.
  void click_at(gui::Vec2 at) {
    harness_->click(at);
    harness_->run_frame();
  }
  // A missing text fails the test and leaves this helper without a click, but the calling test
  // carries on, since a fatal assertion returns from its own function alone.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    click_at(*at);
  }
  // The note button of pitch class i: its name drawn lowest (the key drop-down shows names
  // above it).
  std::optional<gui::PaintRecord> note_button(int i) const {
    // The text must match exactly, or a search for "C" could settle on "C#". A larger top is
    // further down the screen, so the last candidate kept is the lowest; with no match the result
    // is empty.
    std::optional<gui::PaintRecord> lowest;
    for (const gui::PaintRecord& r : harness_->find_text(kPitchClassNames[static_cast<std::size_t>(i)]))
      if (r.text == kPitchClassNames[static_cast<std::size_t>(i)] && (!lowest || r.rect.top() > lowest->rect.top()))
        lowest = r;
    return lowest;
  }
  void click_note(int i) {
    const auto r = note_button(i);
    ASSERT_TRUE(r) << i;
    click_at(r->rect.center());
  }
  // A selectable button is lit when its caption is drawn in the accent.
  bool lit(std::string_view text) const {
    // A text that is not drawn records a failure besides returning false, so an EXPECT_FALSE on
    // this result cannot pass merely because the button is absent.
    const auto r = harness_->text_record(text);
    EXPECT_TRUE(r) << text;
    return r && r->text_color == core::product_info("tune").primary;
  }
  bool note_lit(int i) const {
    const auto r = note_button(i);
    EXPECT_TRUE(r) << i;
    return r && r->text_color == core::product_info("tune").primary;
  }
  // The drop-down of `caption` opened, then the entry `name` of its list picked.
  void pick(std::string_view caption, std::string_view name) {
    // The caption is the anchor for both clicks: the box is reached by an offset from it, and the
    // entries of the open list are told from the box by lying more than 10 px below it.
    const auto label = harness_->text_record(caption);
    ASSERT_TRUE(label) << caption;
    click_at({label->rect.right() + 40.0f, label->rect.center().y + 4.0f});
    std::optional<gui::Vec2> entry;
    // The name can be drawn twice below the caption: "C" is also a note button. The loop keeps the
    // last match, so it relies on the texts of the open list coming after those of the panel.
    for (const auto& t : harness_->drawn_texts())
      if (t.text == name && t.rect.top() > label->rect.bottom() + 10.0f) entry = t.rect.center();
    ASSERT_TRUE(entry) << "the open list holds " << name;
    click_at(*entry);
  }
  // Clears the recorder after the frame, so that preparing a state leaves no events in the
  // comparison that follows.
  void set(std::string_view id, float plain) {
    host_.set_param(id, plain);
    harness_->run_frame();
    recorder().clear();
  }
  // The first two values go straight to the host and the last through set(), so one frame sees the
  // three changes together and the recorder is cleared after it.
  void set_mode(bool detect, bool chromatic, bool use_scale) {
    host_.set_param("scale_detect", detect ? 1.0f : 0.0f);
    host_.set_param("chromatic", chromatic ? 1.0f : 0.0f);
    set("use_scale", use_scale ? 1.0f : 0.0f);
  }

  // Declared before the harness, and so destroyed after it, because the harness is built over this
  // host's instance.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(TuneEditor, DrawsTheFourSectionsTheReadoutsAndTheFooter) {
  for (const std::string_view title : {kCorrectionTitle, kDetectionTitle, kTargetNotesTitle, kAdvancedTitle})
    EXPECT_TRUE(harness_->text_record(title)) << title;
  // No audio has run, so the display reports no pitch. The latency line agrees with the 48 kHz
  // rate: 8048 / 48000 s is 167.67 ms.
  for (const char* text : {"Speed", "Note Transition", "Correction", "Chromatic", "Analyze scale",
                           "No stable monophonic pitch", "PDC 167.67 ms \u00b7 8048 samples", "OUTPUT"})
    EXPECT_TRUE(harness_->find_drawn_text(text)) << text;
}

TEST_F(TuneEditor, TheCorrectionKnobsAndTheDisplayExplainThemselves) {
  struct Case {
    std::string_view under;  // a text drawn inside the hovered area
    float above;             // how far above that text to point
    std::string_view hover;
  };
  for (const Case& c :
       {Case{"Speed", 60.0f, kRetuneSpeedHoverText}, Case{"Note Transition", 60.0f, kNoteTransitionHoverText},
        Case{"No stable monophonic pitch", 0.0f, kPitchDisplayHoverText}}) {
    SCOPED_TRACE(c.under);
    const auto r = harness_->text_record(c.under);
    ASSERT_TRUE(r);
    // The knobs are drawn above their captions, so the pointer goes 60 px up from the caption's
    // top edge; for the display an offset of 0 already lies inside the hovered area.
    harness_->move_to({r->rect.center().x, r->rect.top() - c.above});
    harness_->run_frames(3);
    // The opening 30 characters are enough to tell which help text is showing.
    EXPECT_TRUE(harness_->find_drawn_text(c.hover.substr(0, 30)));
  }
}

TEST_F(TuneEditor, ShowsTheDisplayRecordsPitch) {
  TuneDisplay& d = *plugin().display();
  // The display record is filled in by hand instead of by audio. Going from 430 to 440 Hz is 1200
  // x log2(440 / 430) = +39.8 cents, and note 69 is A4.
  d.engaged = true;
  d.input_hz = 430.0f;
  d.predicted_hz = 440.0f;
  d.target_note = 69.0f;
  harness_->run_frame();
  for (const char* text : {"A4", "Correction +39.8 cents", "Target path 440.0 Hz"})
    EXPECT_TRUE(harness_->text_record(text)) << text;
  // With no input pitch but the corrector still engaged, the editor switches to the holding text
  // and drops the note name, although the target note in the record is unchanged.
  d.input_hz = 0.0f;
  harness_->run_frame();
  EXPECT_TRUE(harness_->text_record("Holding last correction"));
  EXPECT_FALSE(harness_->text_record("A4"));
}

TEST_F(TuneEditor, KeyboardPolicyFollowsFocusAndModifiers) {
  plugin::KeyboardPolicySlot& slot = harness_->policy();
  const plugin::HostKeyboardPolicy navigation{
      Mode::ConsumeListed, {"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"}};
  EXPECT_EQ(slot.get(), navigation) << "the first frame sends the navigation keys";
  EXPECT_EQ(slot.changes(), 1u);
  harness_->run_frames(4);
  EXPECT_EQ(slot.changes(), 1u) << "an unchanged state sends nothing";

  // A held Control hands the keys to the host, so its shortcuts keep working while no text field
  // has focus.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Control", false));
  harness_->run_frame();
  EXPECT_EQ(slot.get(), navigation);
  // The three changes are the first frame, Control going down and Control coming up; the idle
  // frames between them add none.
  EXPECT_EQ(slot.changes(), 3u);

  // The Speed knob's value text opens its text field.
  click_text("45");
  harness_->run_frame();
  ASSERT_TRUE(harness_->context().text_input_focused());
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}}));
  const std::uint64_t sent = slot.changes();
  // Focus in a text field outranks the modifier: the same key press that switched to PassAll above
  // now changes nothing and sends nothing.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frames(2);
  EXPECT_EQ(slot.get(), (plugin::HostKeyboardPolicy{Mode::ConsumeAll, {}})) << "the field keeps every key";
  EXPECT_EQ(slot.changes(), sent);
  // A click outside the field (on the pitch display) takes its focus.
  harness_->queue(gui::InputEvent::key_event("Control", false));
  // Control is released before the field loses focus; if it were still held, the policy would not
  // return to the navigation keys.
  harness_->run_frame();
  EXPECT_EQ(slot.changes(), sent);
  const auto display = harness_->text_record("No stable monophonic pitch");
  ASSERT_TRUE(display);
  click_at(display->rect.center());
  harness_->run_frame();
  ASSERT_FALSE(harness_->context().text_input_focused());
  EXPECT_EQ(slot.get(), navigation) << "focus lost with no modifier held";
  // Leaving the field is a single change, from ConsumeAll straight to the navigation keys, with no
  // policy sent in between.
  EXPECT_EQ(slot.changes(), sent + 1);
}

TEST_F(TuneEditor, ModeButtonsWriteDetectChromaticAndKeyScaleInOrder) {
  struct Case {
    std::string_view button;
    float chromatic, use_scale;
  };
  for (const Case& c : {Case{kKeyScaleText, 0, 1}, Case{kCustomText, 0, 0}, Case{kChromaticText, 1, 0}}) {
    SCOPED_TRACE(c.button);
    // Each case starts from a running analysis with both other switches off. Custom therefore
    // writes two values that are already 0, which shows that a button writes its full set whether
    // or not a value changes.
    set_mode(true, false, false);
    click_text(c.button);
    // The mode buttons turn the analysis off first, unlike the key, note and adopt gestures below,
    // which write scale_detect last.
    EXPECT_EQ(recorder().events(),
              writes({{"scale_detect", 0}, {"chromatic", c.chromatic}, {"use_scale", c.use_scale}}));
    EXPECT_TRUE(lit(c.button));
  }
}

TEST_F(TuneEditor, PickingAKeyEvenTheCurrentOneSwitchesToKeyAndScale) {
  // The key is C already, so the pick changes no key value; the writes and the switch of mode must
  // come from the pick itself.
  ASSERT_EQ(params().key.value(), 0);
  pick("Key", "C");
  EXPECT_EQ(recorder().events(), writes({{"key", 0}, {"chromatic", 0}, {"use_scale", 1}, {"scale_detect", 0}}));
  EXPECT_TRUE(lit(kKeyScaleText));
  recorder().clear();
  pick("Scale", "Minor");
  // Minor is index 1 and is written as 0.5, the middle of a range of three scales.
  EXPECT_EQ(recorder().events(), writes({{"scale", 0.5f}, {"chromatic", 0}, {"use_scale", 1}, {"scale_detect", 0}}));
  // C minor lit: C D D# F G G# A#.
  const bool expected[12] = {true, false, true, true, false, true, false, true, true, false, true, false};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(note_lit(i), expected[i]) << i;
}

TEST_F(TuneEditor, ANoteClickMakesTheShownNotesTheCustomSetWithThatNoteToggled) {
  // Chromatic: every note lit; clicking E leaves eleven.
  click_note(4);
  std::vector<Event> expected;
  // All twelve switches are written, not just the clicked one, because the notes on show replace
  // whatever custom set was stored. The mode switches follow once the set is complete.
  for (int i = 0; i < 12; ++i)
    for (const Event& e : writes({{note_id(i), i == 4 ? 0.0f : 1.0f}})) expected.push_back(e);
  for (const Event& e : writes({{"chromatic", 0}, {"use_scale", 0}, {"scale_detect", 0}})) expected.push_back(e);
  EXPECT_EQ(recorder().events(), expected);
  EXPECT_TRUE(lit(kCustomText));
  int on = 0;
  for (int i = 0; i < 12; ++i) on += params().notes[static_cast<std::size_t>(i)].get().value() ? 1 : 0;
  EXPECT_EQ(on, 11);
  EXPECT_FALSE(note_lit(4));

  // A custom set of D# alone: clicking it empties the set.
  for (int i = 0; i < 12; ++i) host_.set_param(note_id(i), i == 3 ? 1.0f : 0.0f);
  // The mode is still custom from the first half, so this frame shows D# alone before the click
  // toggles it off.
  harness_->run_frame();
  recorder().clear();
  click_note(3);
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(params().notes[static_cast<std::size_t>(i)].get().value()) << i;
  EXPECT_EQ(recorder().events_for(note_id(3)), writes({{note_id(3), 0}}));
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(note_lit(i)) << i;
}

TEST_F(TuneEditor, AnalyzeScaleStartsFromNoResultAndStopsWithoutTouchingTheCell) {
  ScaleResult& cell = *plugin().scale_result();
  // A leftover D minor result is put in the cell first, so that finding kNone after the click
  // proves that starting an analysis clears it.
  cell.store(ScaleResult::encode({2, 1}));
  click_text(kAnalyzeText);
  EXPECT_EQ(cell.load(), ScaleResult::kNone);
  EXPECT_EQ(recorder().events(), writes({{"scale_detect", 1}}));

  // Listening: only the analysis button lit, the notes those of the other parameters
  // (chromatic is still on), the listening help shown.
  EXPECT_TRUE(lit(kAnalyzeText));
  for (const std::string_view b : {kChromaticText, kKeyScaleText, kCustomText}) EXPECT_FALSE(lit(b)) << b;
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(note_lit(i)) << i;
  EXPECT_TRUE(harness_->find_drawn_text("Listening for 4.6 s of voiced notes."));

  // Stopping leaves the cell to the engine.
  cell.store(ScaleResult::encode({12, 0}));  // not usable: still listening
  // Root 12 lies outside the twelve pitch classes 0 to 11, so the editor treats the stored value
  // as no result and does not offer it.
  harness_->run_frame();
  recorder().clear();
  click_text(kAnalyzeText);
  EXPECT_EQ(recorder().events(), writes({{"scale_detect", 0}}));
  EXPECT_EQ(cell.load(), ScaleResult::encode({12, 0}));
  // Chromatic was left on throughout the analysis, so it is the mode that reappears when the
  // analysis stops.
  EXPECT_TRUE(lit(kChromaticText));
}

TEST_F(TuneEditor, AFinishedAnalysisIsShownAndAdoptedAsAnEditableScale) {
  // Chromatic stays on beside the analysis, so the seven lit notes below can come from the
  // detected scale alone.
  set_mode(true, true, false);
  plugin().scale_result()->store(ScaleResult::encode({9, 1}));  // A minor
  harness_->run_frame();
  EXPECT_TRUE(harness_->text_record("Analysis complete \u00b7 A Minor is active"));
  const bool a_minor[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(note_lit(i), a_minor[i]) << "the detected scale, not chromatic: " << i;
  click_text(kAdoptText);
  // Values are recorded normalised: A is key 9 of 0 to 11, hence 9/11, and Minor is 0.5. Turning
  // the analysis off comes last, after the key and scale that replace its result are in place.
  EXPECT_EQ(recorder().events(),
            writes({{"key", 9.0f / 11.0f}, {"scale", 0.5f}, {"chromatic", 0}, {"use_scale", 1}, {"scale_detect", 0}}));
  EXPECT_EQ(params().key.value(), 9);
  EXPECT_EQ(params().scale.value(), 1);
  harness_->run_frame();
  EXPECT_TRUE(lit(kKeyScaleText));
  EXPECT_FALSE(harness_->find_drawn_text("Analysis complete"));
  // Adopting must not change which notes are lit: the source moves from the detected scale to the
  // parameters, but the mask stays the same.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(note_lit(i), a_minor[i]) << "the same notes as key and scale: " << i;
}

TEST(TargetNotes, ModeAndMaskFromTheParameters) {
  // Fresh parameters are chromatic with the twelve note switches on; the steps below build on one
  // another, each changing the state the previous one left.
  TuneParams p;
  const auto set = [](plugin::BoolParam& b, bool on) { b.set_normalized_value(on ? 1.0f : 0.0f); };
  NoteMask all;
  all.fill(true);
  EXPECT_EQ(target_mode(p), TargetMode::Chromatic);
  EXPECT_EQ(target_mask(p, std::nullopt), all);
  EXPECT_EQ(target_mask(p, DetectedScale{7, 0}), scale_mask(7, 0)) << "a detected scale wins over chromatic";
  set(p.chromatic, false);
  set(p.use_scale, true);
  // preview_normalized turns the plain value 11 (B) into the normalised one that the setter
  // expects.
  p.key.set_normalized_value(p.key.preview_normalized(11.0f));
  EXPECT_EQ(target_mode(p), TargetMode::KeyScale);
  EXPECT_EQ(target_mask(p, std::nullopt), scale_mask(11, 0));
  set(p.use_scale, false);
  set(p.notes[1], false);
  EXPECT_EQ(target_mode(p), TargetMode::Custom);
  NoteMask custom = all;
  custom[1] = false;
  EXPECT_EQ(target_mask(p, std::nullopt), custom);
  set(p.scale_detect, true);
  // Analysis takes precedence as the mode, yet without a detected scale the mask falls back to
  // what the other parameters give, here the custom set.
  EXPECT_EQ(target_mode(p), TargetMode::Analysis);
  EXPECT_EQ(target_mask(p, std::nullopt), custom) << "listening: the other parameters";
}

TEST(AdvancedMonitorTexts, LatencyTrackerAndAnalysisLines) {
  PitchSnapshot s;
  // Both numbers are given separately and are merely formatted; they match at 48 kHz, where 5016
  // samples last 104.5 ms.
  s.latency_ms = 104.5f;
  s.latency_samples = 5016;
  EXPECT_EQ(pdc_text(s), "PDC 104.50 ms \u00b7 5016 samples");
  for (const auto& [periodicity, text] : {std::pair{0.874f, "Tracker source Left \u00b7 periodicity 87%"},
                                          std::pair{0.996f, "Tracker source Left \u00b7 periodicity 100%"},
                                          std::pair{0.0f, "Tracker source Left \u00b7 periodicity 0%"}}) {
    // The percentage is rounded to the nearest whole number, so 87.4 becomes 87 and 99.6 becomes
    // 100.
    s.periodicity = periodicity;
    EXPECT_EQ(tracker_text(s), text);
  }
  s.tracker_left = false;
  EXPECT_EQ(tracker_text(s), "Tracker source Right \u00b7 periodicity 0%");
  s.analysis_ms = 58.354f;
  // The delay is rounded to one decimal, 58.354 to 58.4.
  EXPECT_EQ(analysis_delay_text(s), "Analysis history + scheduling 58.4 ms (calculated, separate from PDC)");
}

// The advanced section's content in a tall area of its own.
struct AdvancedRig {
  // Context and setter are built from the members above them, as in PanelRig. The snapshot is read
  // by each frame, so a test can change it before running one.
  TuneParams params;
  RecordingGuiContext context{params};
  plugin::ParamSetter setter{context};
  PitchSnapshot snapshot;
  testing::GuiHarness harness{
      [this](gui::Ui& ui) {
        // The area is tall enough to draw an opened group without scrolling, so its knobs can be
        // found and dragged where they are drawn.
        ui.allocate_ui_with_layout({500.0f, 1600.0f}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& box) {
          advanced_monitor_panel(box, params, setter, snapshot, core::product_info("tune").primary);
        });
      },
      [](gui::Context& ctx) { core::install_theme(ctx, "tune"); }, testing::HarnessOptions{.height = 1700.0f}};
};

TEST(AdvancedMonitor, GroupsStartClosedAndOpenToTheirKnobs) {
  AdvancedRig rig;
  // Right is not the snapshot's default, so the tracker line below proves that the panel reads the
  // snapshot it is given.
  rig.snapshot.tracker_left = false;
  rig.harness.run_frames(2);
  for (const char* text : {"\u25cb  Delta", "PDC 0.00 ms \u00b7 0 samples", "Tracker source Right"})
    EXPECT_TRUE(rig.harness.find_drawn_text(text)) << text;
  for (const KnobGroup& g : knob_groups(rig.params)) {
    EXPECT_TRUE(rig.harness.find_drawn_text(g.title)) << g.title;
    EXPECT_FALSE(rig.harness.find_drawn_text(g.help.substr(0, 20))) << "closed: " << g.title;
    // A closed group must leave out its knobs as well as its help text, so neither is found among
    // the drawn texts.
    for (std::size_t i = 0; i < g.count; ++i)
      EXPECT_FALSE(rig.harness.text_record(g.knobs[i]->name())) << "closed: " << g.knobs[i]->name();
  }
  const auto header = rig.harness.find_drawn_text("Voice \u00b7 formants / transpose");
  ASSERT_TRUE(header);
  // The click on the header toggles the group, and the frame after it draws the contents that the
  // checks below look for.
  rig.harness.click(header->rect.center());
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("Formant"));
  EXPECT_TRUE(rig.harness.text_record("Transpose"));
  EXPECT_TRUE(rig.harness.find_drawn_text("0st")) << "the integer knob's value text";
  EXPECT_TRUE(rig.harness.find_drawn_text("Duration-preserving realtime pitch shifting"));
  EXPECT_FALSE(rig.harness.text_record("Flex-Tune")) << "the other groups stay closed";

  // The knob edits the integer parameter in whole steps.
  const auto transpose = rig.harness.text_record("Transpose");
  ASSERT_TRUE(transpose);
  // The drag starts on the knob, 60 px above its caption, and moves 100 px upwards, which raises
  // the value from 0.
  rig.harness.drag({transpose->rect.center().x, transpose->rect.top() - 60.0f},
                   {transpose->rect.center().x, transpose->rect.top() - 160.0f});
  rig.harness.run_frame();
  EXPECT_GT(rig.params.transpose.value(), 0);
  // A drag may write many values, and they must still lie within properly paired begin and end
  // events.
  ASSERT_TRUE(rig.context.gestures_well_formed());
}

}  // namespace
}  // namespace brimholt::tune

namespace brimholt::tune {
namespace {

// The states the default state does not reach hold their layout at the smallest, the default
// and a large size: every knob group open, the analysis listening, a result shown with its
// adopt button, a custom set of notes, a pitch on the display.
TEST(TuneEditorLayout, HoldsWithGroupsOpenAndEveryAnalysisPhase) {
  // The cell holds an encoded scale result, or kNone while nothing has been found; it matters to
  // the layout when detect is on.
  struct Variant {
    const char* what;
    bool detect;
    std::int32_t cell;
    bool custom;
  };
  for (const Variant& v : {Variant{"listening", true, ScaleResult::kNone, false},
                           Variant{"result shown", true, ScaleResult::encode({10, 2}), false},
                           Variant{"custom notes", false, ScaleResult::kNone, true}}) {
    SCOPED_TRACE(v.what);
    testing::OfflineHost host(plugin::product_description());
    ASSERT_TRUE(host.activate(48000.0f, 512));
    TunePlugin& plugin = host.plugin_as<TunePlugin>();
    host.set_param("scale_detect", v.detect ? 1.0f : 0.0f);
    if (v.custom) {
      host.set_param("chromatic", 0.0f);
      host.set_param("note_1", 0.0f);
    }
    plugin.scale_result()->store(v.cell);
    // The pitch is chosen to fill the display with long readouts: from 1174.66 down to 1100 Hz is
    // a correction of about -113.7 cents, and note 85 is C#6, a name with a sharp.
    TuneDisplay& d = *plugin.display();
    d.engaged = true;
    d.input_hz = 1174.66f;
    d.predicted_hz = 1100.0f;
    d.target_note = 85.0f;
    const std::vector<plugin::EditorSize> sizes = {{1200, 700}, {1600, 900}, {2560, 1440}};
    // The callback opens the groups by storing true under the id made from each title, the same
    // state a click on the header would change.
    const auto reports = testing::check_editor_layout(host.instance(), sizes, [&](gui::Context& ctx) {
      for (const KnobGroup& g : knob_groups(*plugin.tune_params())) ctx.memory().insert(gui::Id(g.title), true);
    });
    // Checked before the loop, since an empty result has no reports to walk through.
    ASSERT_TRUE(reports.has_value());
    // The sizes are checked with a non-fatal expectation, so one run reports the faults of each
    // size rather than stopping at the first.
    for (const auto& r : *reports)
      EXPECT_TRUE(r.report.ok()) << "at " << r.size.width << " x " << r.size.height << ":\n" << r.report.describe();
  }
}

}  // namespace
}  // namespace brimholt::tune
