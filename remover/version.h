/*
 * Turns the build's KALVENT_VERSION macro into a typed constant for C++ code.
 */
#pragma once

namespace kalvent::remover {

inline constexpr const char* kVersion = KALVENT_VERSION;

}  // namespace kalvent::remover
