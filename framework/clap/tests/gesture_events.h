// The values an editor's recorded gestures set, in order, as the parameter events a host
// hands its plug-in for the changes the plug-in's editor reports: how an editor test run on
// the offline host drives the built .clap beside it. Values are plain values through each
// parameter's own mapping.
#pragma once

#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::clap::testing {

inline InputEvents gesture_events(const brimholt::testing::RecordingGuiContext& recorder,
                                  brimholt::testing::OfflineHost& host) {
  InputEvents events;
  for (const auto& e : recorder.events()) {
    if (e.kind != brimholt::testing::RecordingGuiContext::Event::Kind::Set) continue;
    events.param_value(0, plugin::host_param_id(e.id), host.param(e.id).preview_plain(e.value));
  }
  return events;
}

}  // namespace brimholt::clap::testing
