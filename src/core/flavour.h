// Which build of a module this is. The macOS flavour (fallback barrier,
// 9-input sparse gateway, epoch count printed by the dense gateway) is the
// default on Apple platforms and can be selected elsewhere, so that Linux
// builds and tests it too.
#pragma once

#if defined(__APPLE__) && !defined(FLAVOUR_MACOS)
#define FLAVOUR_MACOS 1
#endif

#if defined(FLAVOUR_MACOS)
inline constexpr bool kFlavourMacos = true;
#else
inline constexpr bool kFlavourMacos = false;
#endif
