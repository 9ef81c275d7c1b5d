// Numbers that serve as positions, lengths and counts become whole numbers
// with halves going to the even neighbour (2.5 -> 2, 3.5 -> 4).
#pragma once

#include <cstdint>

namespace kalvent::toolkit {

std::int32_t round_to_whole(double value);

}  // namespace kalvent::toolkit
