// Checks a spec id made at an unknown moment: its first 20 characters are
// fixed by the format, the last 5 come from the clock.
#ifndef KX_FORMATLPR_TEST_SPEC_ID_H_
#define KX_FORMATLPR_TEST_SPEC_ID_H_

#include <string_view>

namespace kxtest {

// True when `id` is `fields` followed by 5 upper-case hex digits.
inline bool IsSpecIdWithFields(std::string_view id, std::string_view fields) {
  if (fields.size() != 20 || id.size() != 25 || id.substr(0, 20) != fields) {
    return false;
  }
  return id.substr(20).find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

}  // namespace kxtest

#endif  // KX_FORMATLPR_TEST_SPEC_ID_H_
