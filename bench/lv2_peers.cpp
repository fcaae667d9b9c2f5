#include "bench/lv2_peers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace brimholt::bench {

namespace {

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The command's standard output (its standard error goes with it) and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"cannot start: " + command, -1};
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {output, status};
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::optional<std::vector<PeerSpec>> read_peer_table(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<PeerSpec> peers;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // A comment starts at a '#' that begins a word; one inside a word belongs to it (URIs
    // such as ...darc#stereo).
    for (std::size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    }
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;) tokens.push_back(w);
    if (tokens.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (!continuation) {
      if (tokens.size() < 2) {
        *error = where + "a peer needs a label and a URI";
        return std::nullopt;
      }
      peers.push_back({tokens[0], tokens[1], {}});
      tokens.erase(tokens.begin(), tokens.begin() + 2);
    } else if (peers.empty()) {
      *error = where + "settings before the first peer";
      return std::nullopt;
    }
    for (const std::string& t : tokens) {
      if (t.find('=') == std::string::npos || t.front() == '=') {
        *error = where + "'" + t + "' is not symbol=value";
        return std::nullopt;
      }
      peers.back().settings.push_back(t);
    }
  }
  return peers;
}

PeerTiming time_peer(const std::string& lv2peer, const PeerSpec& peer, unsigned block, double rate, long frames,
                     int repetitions) {
  const std::string tool = shell_quote(lv2peer) + " " + shell_quote(peer.uri);
  // The control ports, one "symbol = value  [min .. max]" per line.
  const auto [ports, listed] = run(tool + " -l");
  if (listed != 0) return {std::nullopt, first_line(ports)};
  std::set<std::string> symbols;
  std::istringstream lines(ports);
  for (std::string l; std::getline(lines, l);) symbols.insert(l.substr(0, l.find(' ')));
  std::string settings;
  for (const std::string& s : peer.settings) {
    const std::string symbol = s.substr(0, s.find('='));
    if (!symbols.contains(symbol)) return {std::nullopt, "no control port '" + symbol + "'"};
    settings += " " + shell_quote(s);
  }

  const std::string command = tool + " -b " + std::to_string(block) + " -r " + std::to_string(rate) + " -n " +
                              std::to_string(frames) + settings;
  PeerTiming timing;
  for (int i = 0; i < repetitions; ++i) {
    const auto [output, status] = run(command);
    const auto at = output.find("ns_per_frame=");
    if (status != 0 || at == std::string::npos) return {std::nullopt, first_line(output)};
    const double ns = std::stod(output.substr(at + 13));
    timing.ns_per_frame = timing.ns_per_frame ? std::min(*timing.ns_per_frame, ns) : ns;
  }
  return timing;
}

}  // namespace brimholt::bench
