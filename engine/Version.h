#pragma once
// The program's version, as the build gives it from the project's own version:
// the window's caption and --version show it.

#ifndef BRINDAVEL_VERSION
#error "the build passes BRINDAVEL_VERSION"
#endif

inline constexpr const char* VersionText = BRINDAVEL_VERSION;
