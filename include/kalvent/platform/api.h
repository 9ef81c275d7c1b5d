// What the shared libraries export: they are built with hidden visibility,
// and only declarations marked KALVENT_API are part of their ABI. The static
// libraries and programs built on them see no difference.
#pragma once

#if defined(__GNUC__)
#define KALVENT_API __attribute__((visibility("default")))
#else
#define KALVENT_API
#endif
