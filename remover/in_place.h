// kalvent --in-place: each file cleaned where it lies and replaced whole.
// Small files are cleaned in memory and committed in groups, so that one
// flush of the disk serves many of them; each is still replaced only once
// its new bytes are on the disk, and a failure stops only its own file.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "remover/strip_tags.h"

namespace kalvent::remover {

// A file's outcome: its counts, or its failure thrown.
using InPlaceOutcome = std::function<TagCounts()>;

// `done` hears of every file, in the order given, once its outcome is known.
// `kept`: the attributes the options keep (none by default). A file whose
// clean copy would be the same bytes is left as it is (its counts say
// unchanged); a changed one is first kept under its name + `backup_suffix`
// when that is not empty.
void CleanFilesInPlace(
    std::span<const std::string_view> files, const KeptAttributes& kept,
    std::string_view backup_suffix,
    const std::function<void(std::string_view file, const InPlaceOutcome& outcome)>& done);

}  // namespace kalvent::remover
