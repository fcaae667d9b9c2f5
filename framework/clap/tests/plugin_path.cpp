// The .clap a conformance test program checks; the build defines the path.
const char* brimholt_clap_plugin_path();
const char* brimholt_clap_plugin_path() { return BRIMHOLT_CLAP_PLUGIN_PATH; }
