// The open peer plug-ins a product's benchmark times beside it: a per-product table
// (bench/peers/<lib>.txt) read here, and each peer run through the lv2peer tool (built from
// ../shared/tools/lv2peer.c) on the same kind of input: 48 kHz, stereo, 512-frame blocks,
// 20 s of deterministic noise after one second of warm-up.
//
// Table format, one peer per entry:
//   <label> <LV2 URI> [symbol=value ...]
//     [symbol=value ...]        more settings of the same peer (a line starting with blanks)
// A '#' that begins a word starts a comment (one inside a URI does not); blank lines are ignored. Settings are the peer's control-port
// symbols (`lv2peer URI -l` lists them) set to do the product's job.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimholt::bench {

struct PeerSpec {
  std::string label;
  std::string uri;
  std::vector<std::string> settings;  // "symbol=value"
};

// The table at `path`; nothing and a message in `error` when it cannot be read or an entry
// is malformed (a continuation before any peer, a setting without '=').
std::optional<std::vector<PeerSpec>> read_peer_table(const std::string& path, std::string* error);

struct PeerTiming {
  std::optional<double> ns_per_frame;  // the fastest of the runs
  std::string error;                   // why there is no figure
};

// Runs `lv2peer` on the peer `repetitions` times and keeps the fastest ns per stereo frame.
// First checks that the peer is installed and that every setting names one of its control
// ports (lv2peer itself ignores unknown symbols, which would time the wrong job).
PeerTiming time_peer(const std::string& lv2peer, const PeerSpec& peer, unsigned block, double rate, long frames,
                     int repetitions);

}  // namespace brimholt::bench
