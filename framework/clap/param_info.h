// How the framework's parameters appear to a CLAP host. Hosts see plain values in each
// parameter's own range (floats between their range ends, ints, bools as 0/1, enums as
// variant indices); stepped kinds are flagged stepped (enums also as enums), the parameter
// with id "bypass" as the bypass. Ids are the framework's host ids.
// [main thread] for info; value conversions are [any thread] and real-time safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/clap/abi/ext/params.h"
#include "framework/plugin/params.h"

namespace brimholt::clap {

void fill_param_info(const plugin::ParamEntry& entry, std::uint32_t host_id, clap_param_info_t& info);

// Copies text into a fixed-size, zero-terminated field, cutting at a UTF-8 character
// boundary when it does not fit. A capacity of 0 writes nothing.
void copy_text(std::string_view text, char* out, std::size_t capacity);

}  // namespace brimholt::clap
