// The fatal error an action ends with; a test failure when it ends normally.
#pragma once

#include <gtest/gtest.h>

#include <kalvent/platform/fatal_error.h>

namespace kalvent::testing {

template <typename Action>
platform::FatalError fatal_error_of(Action&& action) {
  try {
    action();
  } catch (const platform::FatalError& error) {
    return error;
  }
  ADD_FAILURE() << "no fatal error";
  return platform::FatalError(platform::ErrorCode::kDeviceError, "(none)");
}

}  // namespace kalvent::testing
