// --in-place=SUFFIX: the original kept under its name with the suffix, as
// `sed -i.bak` keeps it. The backup is the original file itself (a hard
// link made under a hidden name, then renamed over the backup's name), so
// it keeps every byte, its mode, owner, times and attributes, and stands
// whole or not at all.
#pragma once

#include <string>
#include <string_view>

namespace kalvent::remover {

// Keeps the file at `path` (a link to one followed) as path+suffix beside
// it, replacing what stood under that name. Failures name `name`.
void KeepBackup(const std::string& path, std::string_view suffix, std::string_view name);

// Why a suffix cannot be one, or nothing: it must add a name's last part
// and stay in its folder.
const char* SuffixFault(std::string_view suffix);

}  // namespace kalvent::remover
