// Which attributes of a tag batch mode keeps: those named, or all but
// those named. Names compare without letter case.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::remover {

class AttributeFilter {
 public:
  static AttributeFilter Keeping(const std::vector<std::string>& names);
  static AttributeFilter Dropping(const std::vector<std::string>& names);
  // The date attributes browsers write on links and folders.
  static AttributeFilter DroppingDates();

  // `name` may be given already in capitals or not.
  bool keeps(std::string_view name) const { return listed(name) == listed_kept_; }
  // A name longer than this is none of the listed ones.
  std::size_t longest_name() const { return longest_; }

 private:
  AttributeFilter(const std::vector<std::string>& names, bool listed_kept);

  // Most names in a tag are none of the listed ones: their first letter
  // tells, before any name is compared.
  bool listed(std::string_view name) const {
    if (name.empty() || name.size() > longest_) return false;
    if (!first_letters_[static_cast<unsigned char>(name.front())]) return false;
    return compare_with_listed(name);
  }
  bool compare_with_listed(std::string_view name) const;

  std::vector<std::string> names_;         // in capitals
  std::array<bool, 256> first_letters_{};  // in both cases
  std::size_t longest_ = 0;
  bool listed_kept_ = true;
};

}  // namespace kalvent::remover
