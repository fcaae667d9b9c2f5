// The product registry's table. Colours as (red, green, blue), all opaque.
#include "brimholt_core/src/design/product_registry.h"

#include <array>
#include <string>

#include "framework/plugin/log.h"

namespace brimholt::core {

namespace {

struct Entry {
  std::string_view id;
  ProductInfo info;
};

// Several products share colours on purpose: the amber pair (duck and the dynamics
// products), the violet pair (tune, tuner) and the orange pair (distortion, sub).
constexpr std::array kRegistry = {
    Entry{
        "eq",
        {"VT-5", "TONE / EQUALIZER", "Sculpt frequency balance directly, with spectrum and signal context.",
         "Add/select a band in the response plot, drag frequency and gain, and use its rotary controls for precision. Audition bands and compare Delta before committing broad tonal changes.",
         Color::from_rgb(90, 174, 255), Color::from_rgb(92, 131, 248)}},
    Entry{
        "svx",
        {"SVX", "STEREO INTELLIGENCE", "Analyze the programme and shape its stereo image in one workspace.",
         "Use Width, Rotation, Balance and Focus, then check correlation and mono. M = 400 ms, S = 3 seconds, I = programme interval. Freeze holds display only. Delta auditions processing difference; Power bypass also suspends channel audition.",
         Color::from_rgb(36, 207, 229), Color::from_rgb(149, 77, 255)}},
    Entry{
        "tune",
        {"BRIM TUNE", "PITCH / CORRECTION", "Guide a monophonic voice toward a scale without losing its expression.",
         "Choose Key/Scale or Custom notes, then set Speed, Note Transition and Correction independently. Advanced drawers expose formants, vibrato and tracking. Lookahead 0 is not zero latency; the host receives actual pitch-processing PDC.",
         Color::from_rgb(189, 145, 239), Color::from_rgb(160, 112, 226)}},
    Entry{
        "tuner",
        {"TUNER", "ANALYSIS / PITCH", "A focused monophonic pitch reader with adjustable concert A.",
         "Feed one clear note and choose the source channel. Set concert A before tuning; weak or polyphonic material may not yield a reliable estimate. This analyzer never corrects pitch.",
         Color::from_rgb(189, 145, 239), Color::from_rgb(160, 112, 226)}},
    Entry{
        "noise",
        {"DR-9", "RESTORATION / SPECTRAL", "Adaptive spectral suppression for steady broadband noise.",
         "Start at Off and raise Suppress only as far as needed. Delta auditions removed/changed material. This is not a speech separator: competing voices and tonal noise may remain. Host latency is reported automatically.",
         Color::from_rgb(113, 221, 169), Color::from_rgb(64, 192, 143)}},
    Entry{
        "distortion",
        {"DISTORTION", "SATURATION / MULTIBAND",
         "Three real nonlinear models with complementary three-band processing and EQ.",
         "Choose Distortion, Drive or Overdrive; set Drive, Tone and Character, then level-match Output. Full-band preserves the unsplit model. Multiband has independent drives; Delta includes final Mix, EQ and Output.",
         Color::from_rgb(255, 149, 85), Color::from_rgb(255, 112, 65)}},
    Entry{
        "kick",
        {"KICK", "SYNTHESIS / PERCUSSION", "Build pitch fall, body and transient with editable contours.",
         "Shape Tune, Length, Drive and the pitch/amplitude envelopes. MIDI or explicitly armed computer keys trigger real notes; C2/note 36 is original tuning. Space stays with the DAW. Bypass silences this instrument; Delta equals its generated audio.",
         Color::from_rgb(226, 207, 121), Color::from_rgb(224, 180, 83)}},
    Entry{
        "echo",
        {"ECHO", "TIME / DELAY", "Tempo-aware repeats with tone, modulation and phrase admission.",
         "Choose BPM, HOST or MS, then Delay and Feedback. Delay Start admits new audio after an explicit phrase position; it does not recognize words or erase tails. Depth modulates delay time, so pitch variation is intentional.",
         Color::from_rgb(54, 199, 181), Color::from_rgb(85, 225, 202)}},
    Entry{
        "duck",
        {"DUCK", "DYNAMICS / ENVELOPE", "A triggered volume contour that makes room in the mix.",
         "Set the trigger Threshold, then drag envelope nodes to shape the dip and recovery. Interior nodes move in time and level. Match the beat division to the host and use Mix for parallel control.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "null",
        {"NULL", "UTILITY / DIFFERENCE", "Align a reference and listen to the actual residual.",
         "Route the reference to the auxiliary input, match its gain, and adjust delay/polarity to minimize the residual. This plugin subtracts audio: Bypass returns dry and Delta compares the residual output against dry.",
         Color::from_rgb(131, 183, 197), Color::from_rgb(94, 154, 174)}},
    Entry{
        "sub",
        {"SUB", "HARMONICS / LOW END", "Add upper harmonics that make bass audible on smaller systems.",
         "Set the bass cutoff, raise Drive, and balance the generated harmonics. Compare the original bass, harmonic contribution, and output spectrum. Delta helps expose excess generated content.",
         Color::from_rgb(255, 149, 85), Color::from_rgb(255, 112, 65)}},
    Entry{
        "bx4",
        {"BX-4", "DYNAMICS / BUS", "Bring a bus together with measured, musical gain control.",
         "Lower Threshold until peaks move together; set Ratio and timing, then match Makeup. Sidechain filtering/mix changes detection, not the audible source. Drag the waveform guides to adjust Threshold.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "gate",
        {"GATE", "DYNAMICS / EXPANSION", "Control low-level spill with a visible linked detector.",
         "Set Threshold above the unwanted floor, then adjust Range, Ratio, and timing. Drag either threshold guide to adjust the same knob. Hysteresis helps avoid chatter near the boundary.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "lm7",
        {"LM-7", "DYNAMICS / COMPRESSOR", "Detailed control of level, timing, detector behavior, and character.",
         "Set Threshold and Ratio first, then shape Attack and Release. Drag a threshold guide to update its knob. Compare latency-aligned input, audible output, and the signed difference; Bypass takes precedence over Delta.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "whack",
        {"WHACK", "DYNAMICS / TRANSIENT", "Separate the front edge from the body of a sound.",
         "Shape Attack and Sustain independently; Duration defines each region. Mix 0–100% blends dry/wet and 100–200% exaggerates the difference. Guard precedes Mix: extended settings can exceed its wet ceiling. Match Output.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "op6",
        {"OP-6", "DYNAMICS / OPTICAL", "Smooth optical-style leveling with a little tube character.",
         "Increase Peak Reduction to bring the onset down; drag either onset guide for the same adjustment. Match Makeup, choose compression or limiting, and add Tube Warmth to taste.",
         Color::from_rgb(239, 193, 91), Color::from_rgb(238, 155, 57)}},
    Entry{
        "pulse",
        {"PULSE", "MODULATION / TREMOLO", "Rhythmic movement with an independent stereo phase.",
         "Choose free rate or host sync, then set Depth and Stereo Phase. Start shallow for movement, or go deep for rhythmic cuts. Match Output before comparing.",
         Color::from_rgb(231, 130, 187), Color::from_rgb(236, 98, 165)}},
};

}  // namespace

ProductInfo product_info(std::string_view product_id) {
  for (const Entry& e : kRegistry) {
    if (e.id == product_id) return e.info;
  }
  brimholt::plugin::fatal(std::string("unknown Brimholt product: ") + std::string(product_id));
}

}  // namespace brimholt::core
