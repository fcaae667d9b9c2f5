// The kick's editor driven headless: the five cards, the audition button (click and keyboard)
// and audition under bypass, the card rectangles, the transient detail header's memory, the
// card colours; and musical typing on its own (notes, repeats, modifiers, focus, a new GUI
// context, text entry) with the keyboard policy it hands the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_kick/src/lib/kick_plugin.h"
#include "brimholt_kick/src/typing/musical_typing.h"
#include "brimholt_kick/src/ui/kick_editor.h"
#include "framework/gui/host_keyboard_policy.h"
#include "framework/gui/navigation_keys.h"
#include "framework/gui/widgets.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::kick {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;

// The panel is 1000 wide from x = 100, so fractions read straight off the edges: body ends at
// 0.33, signal starts at 0.34, and a gap of 10 is left between cards. The rows end at 0.62 and
// 0.92 of the height, with the footer from 0.94 to the bottom. The heights 740 and 100 are the two
// ends of the range the panel may take.
TEST(KickEditorLayout, CardsAtTheirFractionsOfThePanel) {
  for (const float h : {740.0f, 100.0f}) {
    const KickPanelLayout l = kick_panel_layout(gui::Rect::from_ltrb(100.0f, 200.0f, 1100.0f, 200.0f + h));
    EXPECT_EQ(l.body, gui::Rect::from_ltrb(100.0f, 200.0f, 430.0f, 200.0f + 0.62f * h)) << h;
    EXPECT_EQ(l.signal, gui::Rect::from_ltrb(440.0f, 200.0f, 1100.0f, 200.0f + 0.62f * h)) << h;
    EXPECT_EQ(l.pitch, gui::Rect::from_ltrb(100.0f, 200.0f + 0.64f * h, 440.0f, 200.0f + 0.92f * h)) << h;
    EXPECT_EQ(l.amplitude, gui::Rect::from_ltrb(450.0f, 200.0f + 0.64f * h, 790.0f, 200.0f + 0.92f * h)) << h;
    EXPECT_EQ(l.transient, gui::Rect::from_ltrb(800.0f, 200.0f + 0.64f * h, 1100.0f, 200.0f + 0.92f * h)) << h;
    EXPECT_EQ(l.footer, gui::Rect::from_ltrb(100.0f, 200.0f + 0.94f * h, 1100.0f, 200.0f + h)) << h;
  }
}

// The secondary colour is looked up on each call of card_colors, so a colour stored between two
// frames shows in the next one without a new context.
TEST(KickEditorLayout, CardsUseTheAccentUntilASecondaryColourIsStored) {
  std::optional<CardColors> seen;
  // Runs once per frame and overwrites seen, which therefore holds the colours of the latest frame
  // and stays empty if the callback did not run.
  testing::GuiHarness h([&](gui::Ui& ui) { seen = card_colors(ui); },
                        [](gui::Context& ctx) { core::install_theme(ctx, kProductId); });
  h.run_frame();
  const core::ProductInfo info = core::product_info(kProductId);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->accent, info.primary);
  EXPECT_EQ(seen->second, info.primary) << "nothing stored yet: the accent";
  core::store_instrument_memory(h.context(), info.category, info.secondary);
  h.run_frame();
  EXPECT_EQ(seen->second, info.secondary);
}

// Drives the whole plug-in editor against an offline host. A click puts a request in the plug-in's
// trigger word, and it waits there until process() runs a block, so a test can look at the word
// between the two.
class KickEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    open();
  }
  // Replaces the window while the plug-in keeps running: parameters, voice and trigger request
  // carry over, GUI memory does not. Frames are run at once because text can be found only after
  // it has been drawn.
  void open() {
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  KickPlugin& plugin() { return host_.plugin_as<KickPlugin>(); }
  // Reads the word without taking it; 0 means that no request is waiting.
  std::uint64_t request() { return plugin().trigger_request()->load(); }
  // If the text was not drawn, the failed assertion leaves this helper without clicking, and the
  // calling test goes on.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }

  // One block of silence with these notes; the output.
  testing::Channels process(std::vector<plugin::NoteEvent> notes = {}, std::uint32_t frames = 512) {
    testing::Channels io(2, std::vector<float>(frames));
    host_.process(io, frames, {}, notes);
    return io;
  }

  // Declared before harness_ and so destroyed after it: the window closes while the plug-in
  // instance it shows still exists.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(KickEditor, DrawsTheFiveCardsAndTheFooter) {
  for (const std::string_view text : {kBodyTitle, kTransientTitle, kAuditionText, kPitchEnvelopeText, kAmpEnvelopeText,
                                      std::string_view("Musical typing")})
    EXPECT_TRUE(harness_->find_drawn_text(text)) << "missing: " << text;
  EXPECT_TRUE(harness_->find_drawn_text("LIVE AUDIO")) << "the signal-detail view";
  EXPECT_TRUE(harness_->find_drawn_text("OUTPUT")) << "the footer";
  EXPECT_TRUE(harness_->find_drawn_text("Octave 2"));
}

TEST_F(KickEditor, AuditionAsksForNote36AtFullVelocityByClickAndKeyboard) {
  // The word is spelled out to pin its layout: the upper half 0x3F800000 is the float 1.0, and the
  // low byte 0x24 is 36.
  EXPECT_EQ(kAuditionWord, 0x3F80000000000124u);
  click_text(kAuditionText);
  EXPECT_EQ(request(), 0x3F80000000000124u);
  // The audio thread takes it at its next sample.
  process();
  EXPECT_EQ(request(), 0u);
  EXPECT_TRUE(plugin().voice().active());

  // Focused by Tab, the button plays on Enter: the k-th focusable widget of a new window, for
  // every k until one of them is the button.
  bool played = false;
  // Each round starts from a new window, so k Tabs count from the same starting focus and whatever
  // Enter did to the widget of the round before is not carried over in GUI memory. Rounds stop at
  // the first that plays, or after k = 39.
  for (int k = 1; k < 40 && !played; ++k) {
    open();
    for (int i = 0; i < k; ++i) {
      harness_->key("Tab");
      harness_->run_frame();
    }
    harness_->key("Enter");
    harness_->run_frame();
    played = request() == kAuditionWord;
    // Cleared here because no block is processed in the loop, so a request would otherwise still
    // be waiting in later rounds.
    plugin().trigger_request()->store(0);
  }
  EXPECT_TRUE(played) << "no focusable widget played the audition";
}

TEST_F(KickEditor, AuditionUnderBypassIsSilentButMovesTheLanes) {
  host_.set_param("bypass", 1.0f);
  // One block lets the bypass fade finish before the audition: it takes 240 samples at 48 kHz,
  // fewer than the 512 processed here. The output checked below must then be exactly 0 from its
  // first sample.
  process();
  click_text(kAuditionText);
  const testing::Channels out = process({}, 2048);
  for (const auto& ch : out) EXPECT_TRUE(std::all_of(ch.begin(), ch.end(), [](float x) { return x == 0.0f; }));
  const effects::SignalLanes& lanes = *plugin().lanes();
  // position() is one past the newest sample in the ring. Adding kLength before subtracting 1
  // keeps the unsigned sum from wrapping at position 0, which gives kLength - 1.
  const std::size_t newest = (lanes.position() + effects::SignalLanes::kLength - 1) % effects::SignalLanes::kLength;
  // The newest sample is about 43 ms into the note (2048 samples at 48 kHz), with the default
  // sound still ringing. Envelope and pitch follow the voice, while the left detector follows the
  // silenced output.
  EXPECT_GT(lanes.detector(kDetectorEnvelope, newest), 0.1f);
  EXPECT_GT(lanes.detector(kDetectorPitch, newest), 0.02f);
  EXPECT_EQ(lanes.detector(kDetectorLeft, newest), 0.0f);
}

TEST_F(KickEditor, TransientDetailStartsClosedAndKeepsItsState) {
  EXPECT_FALSE(harness_->find_drawn_text("NOISE SNAP"));
  // The header lies below the transient card's first rows: scroll the card to it.
  const auto title = harness_->text_center(kTransientTitle);
  ASSERT_TRUE(title);
  // The wheel acts on what lies under the pointer, so the point has to be inside the card, below
  // its title.
  const gui::Vec2 inside{title->x, title->y + 80.0f};
  harness_->wheel(inside, -200.0f);
  harness_->run_frames(2);
  click_text(kTransientDetailText);
  // The opened rows lie below the header, so the card is scrolled further to bring them into view.
  harness_->wheel(inside, -400.0f);
  harness_->run_frames(3);
  for (const char* name : {"NOISE SNAP", "METAL TICK", "CHIRP"}) EXPECT_TRUE(harness_->find_drawn_text(name)) << name;
  EXPECT_TRUE(harness_->find_drawn_text("Noise snap pan"));
  // Frames without input must leave the section open: its state is kept between frames and does
  // not depend on the click's own frame.
  harness_->run_frames(5);
  EXPECT_TRUE(harness_->find_drawn_text("CHIRP")) << "still open";
  open();  // a new GUI context
  EXPECT_FALSE(harness_->find_drawn_text("NOISE SNAP")) << "closed again";
}

// ---- musical typing on its own: the controls, the typed notes and the policy, in a frame of
// their own with a state, request and policy slot the test holds.
class MusicalTyping : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  // A new GUI context over the same state.
  void open() {
    harness_ = std::make_unique<testing::GuiHarness>(
        [this](gui::Ui& ui) {
          // The check comes first so that a new context has reset the state before the controls
          // draw it. musical_typing comes last, after the text field has had its turn at the
          // frame's input.
          typing_context_check(ui.ctx(), state_, request_);
          typing_controls(ui, state_);
          if (with_field_) gui::TextEdit::singleline(&field_).id(gui::Id("field")).hint_text("type here").show(ui);
          musical_typing(ui, state_, request_, slot_);
        },
        [](gui::Context& ctx) { core::install_theme(ctx, kProductId); });
    harness_->run_frame();
  }
  // Two flags are checked: enabled is the user's switch, while active also drops during Ctrl
  // combinations, lost window focus or text entry and can come back without another click.
  void enable() {
    const auto at = harness_->text_center("Musical typing");
    ASSERT_TRUE(at);
    harness_->click(*at);
    harness_->run_frames(2);
    ASSERT_TRUE(state_.enabled);
    ASSERT_TRUE(state_.active);
  }
  // Leaves the key down; a test that wants the same letter to play again has to call release()
  // first.
  void press(std::string key, gui::Modifiers mods = {}, bool repeat = false) {
    harness_->queue(gui::InputEvent::key_event(std::move(key), true, mods, repeat));
    harness_->run_frame();
  }
  void release(std::string key) {
    harness_->queue(gui::InputEvent::key_event(std::move(key), false));
    harness_->run_frame();
  }
  // The note of the waiting request (and takes it, as the audio thread would), or -1.
  int take() {
    // The exchange reads and clears the word in one step, so a second take() without a new note
    // gives -1. That cannot be mistaken for a typed note, as those run from 12 to 108.
    const auto r = decode_trigger(request_.exchange(0));
    if (!r) return -1;
    EXPECT_EQ(r->velocity, 1.0f);
    return r->note;
  }

  // The state, request and slot live in the fixture, not in the GUI context, so they survive
  // open(). They are declared before harness_, whose callback uses them, and so outlive it.
  MusicalTypingState state_;
  TriggerRequest request_{0};
  plugin::KeyboardPolicySlot slot_;
  bool with_field_ = false;
  std::string field_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST(MusicalTypingKeys, LettersAndOctavesGiveTheirNotes) {
  struct Case {
    const char* key;
    std::int32_t octave;
    int note;
  };
  // The note is 12 * (octave + 1) + semitone: "j" is semitone 11, so octave 3 gives 48 + 11 = 59.
  // Octaves are limited to 0 to 7, so "a" at -3 gives 12 as at 0, and "k" at 11 gives 108 as at 7.
  for (const Case c : {Case{"a", 2, 36}, Case{"k", 2, 48}, Case{"a", 0, 12}, Case{"k", 7, 108}, Case{"A", 2, 36},
                       Case{"w", 2, 37}, Case{"j", 3, 59}, Case{"a", -3, 12}, Case{"k", 11, 108}}) {
    const auto s = typing_semitone(c.key);
    ASSERT_TRUE(s) << c.key;
    EXPECT_EQ(typed_note(*s, c.octave), c.note) << c.key << " octave " << c.octave;
  }
  for (const char* other : {" ", "z", "q", "Enter", "aa", ""}) EXPECT_FALSE(typing_semitone(other)) << other;
}

TEST(MusicalTypingKeys, PolicyListsTheTwentySixLettersAndNeverSpace) {
  const plugin::HostKeyboardPolicy p = typing_policy();
  EXPECT_EQ(p.mode, Mode::ConsumeListed);
  // Thirteen letters, each in both cases, because with Shift down the key arrives as the capital.
  // The comparison covers the order as well.
  const std::vector<std::string> expected{"a", "A", "w", "W", "s", "S", "e", "E", "d", "D", "f", "F", "t",
                                          "T", "g", "G", "y", "Y", "h", "H", "u", "U", "j", "J", "k", "K"};
  EXPECT_EQ(p.keys, expected);
  EXPECT_FALSE(p.editor_keeps(" "));
  EXPECT_FALSE(p.editor_keeps("ArrowLeft"));
}

TEST_F(MusicalTyping, TypedLettersPlayTheirNotesAtTheOctave) {
  press("a");
  EXPECT_EQ(take(), -1) << "typing is off by default";
  // Released before typing is switched on, so the table below starts with no key down.
  release("a");
  enable();
  struct Case {
    const char* key;
    std::int32_t octave;
    int note;
  };
  for (const Case c : {Case{"a", 2, 36}, Case{"k", 2, 48}, Case{"a", 0, 12}, Case{"k", 7, 108}}) {
    state_.octave = c.octave;
    press(c.key);
    EXPECT_EQ(take(), c.note) << c.key << " octave " << c.octave;
    // Without the release, the second "a" and the second "k" of the table would count as still
    // held and play nothing.
    release(c.key);
  }
}

TEST_F(MusicalTyping, AHeldKeyPlaysOnceUntilReleased) {
  enable();
  press("a");
  EXPECT_EQ(take(), 36);
  // First a press flagged as a repeat, then one that is not flagged: the second is stopped by
  // held_keys alone, so the repeat flag is not what the rule rests on.
  press("a", {}, true);
  press("a");  // a second press without a release (a lost release)
  EXPECT_EQ(take(), -1);
  EXPECT_EQ(state_.held_keys, 1u);
  release("a");
  EXPECT_EQ(state_.held_keys, 0u);
  press("a");
  EXPECT_EQ(take(), 36);
}

TEST_F(MusicalTyping, CtrlPassesToTheHostAndShiftStillPlays) {
  enable();
  // Queued without a frame of its own, so Control and the letter arrive in the same frame and
  // typing must give way within it.
  harness_->queue(gui::InputEvent::key_event("Control", true, {.ctrl = true}));
  press("a", {.ctrl = true});
  EXPECT_EQ(take(), -1);
  EXPECT_FALSE(state_.active);
  EXPECT_EQ(slot_.get().mode, Mode::PassAll) << "the combination goes to the host";
  harness_->queue(gui::InputEvent::key_event("Control", false));
  release("a");
  harness_->run_frame();
  EXPECT_TRUE(state_.active);
  harness_->queue(gui::InputEvent::key_event("Shift", true, {.shift = true}));
  press("A", {.shift = true});
  EXPECT_EQ(take(), 36);
}

TEST_F(MusicalTyping, LosingWindowFocusForgetsHeldKeysAndDropsAnUntakenNote) {
  enable();
  // Left both untaken and unreleased, so that losing focus has a waiting request and a held key to
  // clear.
  press("d");
  EXPECT_NE(request_.load(), 0u);
  harness_->set_window_focused(false);
  harness_->run_frame();
  EXPECT_EQ(request_.load(), 0u) << "the typed note the audio thread had not taken";
  EXPECT_EQ(state_.held_keys, 0u);
  EXPECT_FALSE(state_.active);
  harness_->set_window_focused(true);
  harness_->run_frame();
  // Had the key stayed marked as held, this press would be ignored as a repeat. "d" is semitone 4,
  // so octave 2 gives 36 + 4 = 40.
  press("d");  // no release came: the first press after focus returns plays
  EXPECT_EQ(take(), 40);
}

TEST_F(MusicalTyping, ANewGuiContextStartsOffWithTheOldOctave) {
  enable();
  state_.octave = 5;
  // Leaves a held key and a waiting request behind, which the context check has to clear along
  // with the switch; the octave is the one value it keeps.
  press("s");
  open();
  EXPECT_FALSE(state_.enabled);
  EXPECT_FALSE(state_.active);
  EXPECT_EQ(state_.held_keys, 0u);
  EXPECT_EQ(state_.octave, 5);
  EXPECT_EQ(request_.load(), 0u);
  EXPECT_TRUE(harness_->find_drawn_text("Octave 5"));
}

TEST_F(MusicalTyping, TypingIntoATextFieldPlaysNothing) {
  with_field_ = true;
  // The field is drawn from the next frame on, since the frame callback reads with_field_ each
  // time.
  harness_->run_frame();
  enable();
  // Click into the field, then type letters.
  const auto field = harness_->find_drawn_text("type here");
  ASSERT_TRUE(field);
  harness_->click(field->rect.center());
  harness_->run_frames(2);
  EXPECT_TRUE(harness_->context().text_input_focused());
  // The key event and the text it produces are separate inputs: typing would react to the first,
  // the field inserts the second. Both are sent to show that the letter ends up in one place.
  harness_->key("a");
  harness_->type_text("a");
  harness_->run_frames(2);
  EXPECT_EQ(field_, "a") << "the letter went into the field";
  EXPECT_EQ(take(), -1);
  EXPECT_FALSE(state_.active);
  EXPECT_EQ(slot_.get().mode, Mode::ConsumeAll) << "the field keeps every key";
}

TEST_F(MusicalTyping, PolicyAtTypingStartAndEnd) {
  const plugin::HostKeyboardPolicy navigation = gui::host_keyboard_policy(gui::KeyboardState::Navigation);
  EXPECT_EQ(slot_.get(), navigation) << "the common policy before typing";
  const gui::Id stored = gui::host_keyboard_policy_id();
  // Tests that a record is present, not its value: an optional holding 0 would pass too.
  EXPECT_TRUE(harness_->context().memory().get<std::uint8_t>(stored));
  enable();
  EXPECT_EQ(slot_.get(), typing_policy());
  // With the record gone, the common policy no longer counts as sent, so it goes out again when
  // typing ends. Were it kept, the host could be left with the typing policy.
  EXPECT_FALSE(harness_->context().memory().get<std::uint8_t>(stored)) << "removed at typing start";
  EXPECT_TRUE(harness_->context().has_focus(gui::Id(kTypingFocusKey)));
  // The slot counts its changes, so an equal count after idle frames shows that the policy is not
  // sent again every frame, which comparing the policy alone would miss.
  const std::uint64_t changes = slot_.changes();
  harness_->run_frames(3);
  EXPECT_EQ(slot_.changes(), changes) << "sent once";
  EXPECT_EQ(slot_.get(), typing_policy());
  // Off again: focus given back, the common policy sent again.
  const auto at = harness_->text_center("Musical typing");
  ASSERT_TRUE(at);
  harness_->click(*at);
  harness_->run_frames(2);
  EXPECT_FALSE(state_.active);
  EXPECT_EQ(slot_.get(), navigation);
  EXPECT_FALSE(harness_->context().has_focus(gui::Id(kTypingFocusKey)));
  // The record is back, so the common policy has taken over again.
  EXPECT_EQ(harness_->context().memory().get<std::uint8_t>(stored), std::optional<std::uint8_t>(1));
}

}  // namespace
}  // namespace brimholt::kick
