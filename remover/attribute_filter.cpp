/*
 * Turns a list of attribute names into a filter that keeps either just those names or everything
 * but them. The constructor prepares the capitals, first-letter marks and greatest length, with
 * which the header's quick checks turn most names away before compare_with_listed goes through the
 * list.
 */
#include "remover/attribute_filter.h"

#include <algorithm>

#include <kalvent/platform/codepage/ascii_case.h>

namespace kalvent::remover {

AttributeFilter::AttributeFilter(const std::vector<std::string>& names, bool listed_kept)
    : listed_kept_(listed_kept) {
  for (const std::string& name : names) {
    names_.push_back(platform::upper_ascii(name));
    longest_ = std::max(longest_, name.size());
    if (name.empty()) continue;
    const auto first = static_cast<unsigned char>(names_.back().front());
    first_letters_[first] = true;
    // For TAGS both 'T' and 't' are marked, because the check reads the tag's first byte as
    // written.
    if (first >= 'A' && first <= 'Z') first_letters_[first - 'A' + 'a'] = true;
  }
}

AttributeFilter AttributeFilter::Keeping(const std::vector<std::string>& names) {
  return AttributeFilter(names, true);
}

AttributeFilter AttributeFilter::Dropping(const std::vector<std::string>& names) {
  return AttributeFilter(names, false);
}

AttributeFilter AttributeFilter::DroppingDates() {
  return Dropping({"ADD_DATE", "LAST_VISIT", "LAST_MODIFIED"});
}

bool AttributeFilter::compare_with_listed(std::string_view name) const {
  // The listed names are in capitals already: only the tag's name is raised.
  for (const std::string& listed : names_) {
    if (listed.size() != name.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && platform::upper_ascii(name[i]) == listed[i]) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

}  // namespace kalvent::remover
