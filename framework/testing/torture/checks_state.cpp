// Torture checks of state: a state saved mid-stream restores the same output in a fresh
// instance; damaged chunks are refused and leave the instance exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/torture_stream.h"

namespace brimholt::testing::torture {

namespace {

// The stream before a save: automation, notes, transports and resets at one rate and one
// maximum block size (a save never changes those).
StreamOptions before_save(double rate, std::uint32_t max_frames, int blocks) {
  StreamOptions o;
  o.rates = {rate};
  o.max_frames = {max_frames};
  o.blocks = blocks;
  o.reset_chance = 0.05;
  o.events.values = 4;
  o.events.notes = 4;
  o.events.transports = 1;
  return o;
}

std::string describe_values(const std::map<clap_id, double>& a, const std::map<clap_id, double>& b,
                            const std::vector<clap_param_info_t>& infos) {
  std::string out;
  for (const auto& info : infos) {
    const auto ia = a.find(info.id);
    const auto ib = b.find(info.id);
    if (ia == a.end() || ib == b.end() || ia->second != ib->second) {
      out += std::string(out.empty() ? "" : ", ") + info.name + " " +
             (ia == a.end() ? "?" : std::to_string(ia->second)) + " vs " +
             (ib == b.end() ? "?" : std::to_string(ib->second));
    }
  }
  return out.empty() ? "all parameter values equal" : out;
}

}  // namespace

// ---- ours: save mid-stream, load into a fresh instance, identical output from there on.
//
// For the outputs to be bit for bit the same, both instances must have seen, at the
// restore point: the same sample rate and maximum block size at activation, the same
// parameter values and persisted fields (the saved state), smoothers at rest and signal
// memory cleared (the fresh one by activation, the running one by what a host does when it
// restores or relocates: a reset, a reactivation when the plug-in asked for a restart, or
// loading the state into itself, which reinitializes). From there on both get the same
// input, events and transports in the same blocks. Every product is deterministic, so
// every difference is a fault: a setting that is not saved, signal memory a reset leaves
// behind, or state shared between instances.
void check_state_restore_mid_stream(Context& ctx) {
  constexpr std::uint32_t kMaxFrames[] = {64, 512, 4096};
  for (int round = 0; round < 3; ++round) {
    const double rate = kRequiredRates[(ctx.seed() + static_cast<std::uint32_t>(round)) % kRequiredRates.size()];
    const std::uint32_t max = kMaxFrames[round];
    const SignalProgram program(ctx.seed("restore program") + static_cast<std::uint32_t>(round), 0.5f);
    const StreamOptions before = before_save(rate, max, 40);
    StreamOptions after = before;
    after.blocks = 60;
    const std::uint32_t before_seed = ctx.seed("before") + static_cast<std::uint32_t>(round);
    const std::uint32_t after_seed = ctx.seed("after") + static_cast<std::uint32_t>(round);

    for (const bool load_into_itself : {false, true}) {
      const std::string how =
          load_into_itself ? "the running instance loaded the state into itself" : "the running instance was reset";
      SCOPED_TRACE("round " + std::to_string(round) + " (" + std::to_string(rate) + " Hz, blocks up to " +
                   std::to_string(max) + "), " + how);
      auto a = ctx.driver();
      ASSERT_TRUE(a);
      a->set_program(&program);
      EventFuzzer before_fuzz(ctx.params(), ctx.takes_notes(), before_seed);
      ASSERT_TRUE(run_stream(*a, before_fuzz, before, "before the save"));
      const auto saved = a->plugin().save();
      ASSERT_TRUE(saved) << "save failed mid-stream";
      if (load_into_itself) {
        ASSERT_TRUE(a->plugin().load(*saved)) << "the running instance refused its own state";
      } else if (a->host().calls().restart_requests.load() > 0) {
        a->deactivate();  // the plug-in asked for a restart: hosts reactivate
        ASSERT_TRUE(a->activate(rate, max));
      } else {
        a->reset();
      }

      auto b = ctx.driver();
      ASSERT_TRUE(b);
      ASSERT_TRUE(b->plugin().load(*saved)) << "a fresh instance refused the saved state";
      EXPECT_EQ(b->plugin().save(), saved) << "the fresh instance saves another state than it loaded";
      ASSERT_EQ(b->plugin().values(), a->plugin().values())
          << describe_values(b->plugin().values(), a->plugin().values(), ctx.params());
      ASSERT_TRUE(b->activate(rate, max));
      const std::uint64_t restored_at = follow_in_step(*a, *b, program);
      EventFuzzer fuzz_a(ctx.params(), ctx.takes_notes(), after_seed);
      EventFuzzer fuzz_b(ctx.params(), ctx.takes_notes(), after_seed);
      ASSERT_TRUE(run_stream(*a, fuzz_a, after, "running instance after the save"));
      ASSERT_TRUE(run_stream(*b, fuzz_b, after, "restored instance"));
      const auto diff = first_difference(a->recorded(), b->recorded(), restored_at);
      EXPECT_FALSE(diff) << "after a restore at frame " << restored_at << " the outputs differ at " << *diff;
    }
  }
}

namespace {

struct Chunk {
  std::string what;
  std::string bytes;
};

std::string random_bytes(std::mt19937& rng, std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

// Chunks no reader may accept: the empty one, every truncation of a valid state, trailing
// data, damaged syntax, invalid UTF-8, runaway nesting and documents of the wrong shape.
std::vector<Chunk> invalid_chunks(const std::string& valid, const std::vector<clap_param_info_t>& infos,
                                  std::mt19937& rng) {
  std::vector<Chunk> chunks;
  chunks.push_back({"an empty chunk", ""});
  // Every proper prefix ending before the closing brace (sampled for large states).
  const std::size_t close = valid.rfind('}');
  const std::size_t step = close <= 3000 ? 1 : close / 400;
  for (std::size_t n = 1; n < close; n += (n < 32 || close - n < 32) ? 1 : step) {
    chunks.push_back({"the first " + std::to_string(n) + " bytes", valid.substr(0, n)});
  }
  for (const auto& [tail, name] :
       {std::pair{std::string("x"), "x"}, std::pair{std::string("}"), "}"}, std::pair{std::string("{}"), "{}"},
        std::pair{std::string(1, '\0'), "a NUL byte"}, std::pair{std::string("\0{\"x\"", 5), "a NUL byte and more"},
        std::pair{std::string(","), ","}, std::pair{std::string("\xff"), "byte 0xff"}}) {
    chunks.push_back({std::string("a valid state followed by ") + name, valid + tail});
  }
  auto replace_first = [&](char from, const std::string& to, const std::string& what) {
    const std::size_t at = valid.find(from);
    if (at != std::string::npos) chunks.push_back({what, valid.substr(0, at) + to + valid.substr(at + 1)});
  };
  replace_first(':', ",", "a colon replaced by a comma");
  replace_first('"', "'", "a quote replaced by an apostrophe");
  replace_first('{', "", "the opening brace removed");
  replace_first('"', "\"\xff", "an invalid UTF-8 byte in a string");
  replace_first('"', "\"\xc0\x80", "an overlong UTF-8 sequence in a string");
  replace_first('"', "\"\xed\xa0\x80", "an encoded surrogate in a string");
  replace_first('"', std::string("\"\0", 2), "a NUL byte in a string");
  chunks.push_back({"deep nesting", std::string(100000, '[')});
  chunks.push_back({"deeply nested objects", [] {
                      std::string s;
                      for (int i = 0; i < 20000; ++i) s += "{\"params\":";
                      return s;
                    }()});
  chunks.push_back({"a valid start and 1 MB of random bytes", valid.substr(0, close) + random_bytes(rng, 1 << 20)});
  chunks.push_back({"1 MB of opening braces", std::string(1 << 20, '{')});
  for (const std::string& shape : {std::string("null"), std::string("0"), std::string("\"state\""), std::string("[]"),
                                   std::string("true"), std::string(R"({"params": []})"),
                                   std::string(R"({"fields": 3})"), std::string(R"({"params": {}, "fields": []})")}) {
    chunks.push_back({"a document of the wrong shape: " + shape, shape});
  }
  // A value of an unknown form for a real parameter: the whole state is refused, not half
  // applied.
  const std::size_t params = valid.find("\"params\"");
  const std::size_t key = params == std::string::npos ? params : valid.find('"', valid.find('{', params));
  const std::size_t key_end = key == std::string::npos ? key : valid.find('"', key + 1);
  if (!infos.empty() && key_end != std::string::npos) {
    const std::string id = valid.substr(key, key_end - key + 1);  // with its quotes
    chunks.push_back({"a parameter value of an unknown form", "{\"params\": {" + id + ": []}}"});
    chunks.push_back({"a parameter value with an unknown tag", "{\"params\": {" + id + ": {\"f64\": 1.0}}}"});
  }
  return chunks;
}

}  // namespace

// ---- state-invalid-*: corrupt and truncated chunks are refused, mid-stream and on a fresh
// instance; the state stays byte for byte what it was and the output goes on exactly as
// that of a twin that never saw the chunks (a refused load resets nothing).
void check_state_invalid_chunks(Context& ctx) {
  constexpr double kRate = 48000.0;
  constexpr std::uint32_t kMax = 512;
  const SignalProgram program(ctx.seed("chunks program"), 0.5f);
  auto a = ctx.driver();
  auto twin = ctx.driver();
  ASSERT_TRUE(a && twin);
  for (Driver* d : {a.get(), twin.get()}) {
    d->set_program(&program);
    EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("chunks before"));
    ASSERT_TRUE(run_stream(*d, fuzz, before_save(kRate, kMax, 30), "before the chunks"));
  }
  const auto saved = a->plugin().save();
  ASSERT_TRUE(saved);
  ASSERT_EQ(twin->plugin().save(), saved) << "two instances fed the same stream save different states";

  std::mt19937 rng(ctx.seed("chunks"));
  const auto chunks = invalid_chunks(*saved, ctx.params(), rng);
  a->set_recording(true);
  twin->set_recording(true);
  EventFuzzer fuzz_a(ctx.params(), ctx.takes_notes(), ctx.seed("chunks between"));
  EventFuzzer fuzz_t(ctx.params(), ctx.takes_notes(), ctx.seed("chunks between"));
  StreamOptions between = before_save(kRate, kMax, 1);
  between.reset_chance = 0.0;
  int accepted = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& c = chunks[i];
    if (a->plugin().load(c.bytes)) {
      ADD_FAILURE() << "accepted " << c.what;
      if (++accepted > 5) return;
    }
    ASSERT_EQ(a->plugin().save(), twin->plugin().save()) << "refusing " << c.what << " changed the state";
    if (i % 16 == 0) {
      ASSERT_TRUE(run_stream(*a, fuzz_a, between, "between the chunks"));
      ASSERT_TRUE(run_stream(*twin, fuzz_t, between, "twin"));
    }
  }
  between.blocks = 30;
  ASSERT_TRUE(run_stream(*a, fuzz_a, between, "after the chunks"));
  ASSERT_TRUE(run_stream(*twin, fuzz_t, between, "twin"));
  const auto diff = first_difference(a->recorded(), twin->recorded());
  EXPECT_FALSE(diff) << "after refused chunks the output differs from that of an instance that never saw them: "
                     << *diff;

  // A fresh, inactive instance refuses them too and keeps its start state.
  auto fresh = ctx.driver();
  ASSERT_TRUE(fresh);
  const auto start = fresh->plugin().save();
  ASSERT_TRUE(start);
  for (std::size_t i = 0; i < chunks.size(); i += 7) {
    EXPECT_FALSE(fresh->plugin().load(chunks[i].bytes)) << "a fresh instance accepted " << chunks[i].what;
    ASSERT_EQ(fresh->plugin().save(), start) << "refusing " << chunks[i].what << " changed a fresh instance";
  }
}

// ---- ours: randomly damaged chunks (bytes changed, inserted, deleted). A damaged chunk may
// still be a valid state; either way nothing breaks: refused leaves the state intact,
// accepted gives an instance that keeps working and whose state reads back the same.
void check_state_fuzz(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(48000.0, 256));
  const SignalProgram program(ctx.seed("fuzz program"), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("state fuzz"));
  InputEvents values;
  fuzz.fill_all_params(values, false);
  d->flush(values);
  const auto valid = d->plugin().save();
  ASSERT_TRUE(valid);
  std::mt19937 rng(ctx.seed("mutations"));
  StreamOptions o;
  o.max_frames = {256};
  o.blocks = 1;
  for (int i = 0; i < 300; ++i) {
    std::string bytes = *valid;
    for (std::uint32_t k = 0, n = 1 + rng() % 3; k < n && !bytes.empty(); ++k) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.insert(at, 1, static_cast<char>(rng())); break;
        default: bytes.erase(at, 1); break;
      }
    }
    const auto before = d->plugin().save();
    if (!d->plugin().load(bytes)) {
      ASSERT_EQ(d->plugin().save(), before) << "refusing damaged chunk " << i << " changed the state";
    } else {
      const auto now = d->plugin().save();
      ASSERT_TRUE(now);
      auto check = ctx.driver();
      ASSERT_TRUE(check);
      ASSERT_TRUE(check->plugin().load(*now)) << "the state saved after accepting damaged chunk " << i << " is refused";
      ASSERT_EQ(check->plugin().values(), d->plugin().values()) << "damaged chunk " << i;
      ASSERT_TRUE(d->plugin().load(*valid));
    }
    ASSERT_TRUE(run_stream(*d, fuzz, o, "after a damaged chunk"));
  }
}

std::uint64_t follow_in_step(StreamedInstance& running, StreamedInstance& restored, const SignalProgram& program) {
  restored.set_program(&program);
  restored.set_position(running.position());
  running.set_recording(true);
  restored.set_recording(true);
  return running.position();
}

}  // namespace brimholt::testing::torture
