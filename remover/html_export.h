// A browser's JSON bookmarks written as a Netscape HTML export, which every
// browser imports: folders as <DT><H3>, links as <DT><A HREF>, the roots
// that hold items as folders, separators left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "remover/browser_json.h"

namespace kalvent::remover {

// `kept`: the date members (or their HTML names, ADD_DATE and
// LAST_MODIFIED) that stay, as attributes; by default none does.
std::string ToNetscapeHtml(std::string_view text, const JsonValue& top, JsonKind kind,
                           const std::vector<std::string>& kept);

}  // namespace kalvent::remover
