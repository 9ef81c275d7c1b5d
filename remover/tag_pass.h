// The pass itself, over an open input window and output, so it can be run
// with any window size.
#pragma once

#include <cstdint>
#include <optional>

#include "remover/attribute_filter.h"
#include "remover/input_window.h"
#include "remover/strip_tags.h"
#include <kalvent/platform/dos/files.h>

namespace kalvent::remover {

// Whether a pass writes its progress lines on the screen; a pass on another
// thread must not.
enum class Progress { kShown, kNotShown };

// Returns the number of tags cleaned. The window must hold at least 16 bytes.
// Without `kept` every attribute goes by the old rule; with it a tag ends at
// its first '>' outside quotes and keeps the attributes the filter keeps.
std::int64_t CleanTags(InputWindow& input, platform::ByteSink& output, PassKind kind,
                       Progress progress = Progress::kShown,
                       const std::optional<AttributeFilter>& kept = std::nullopt);

}  // namespace kalvent::remover
