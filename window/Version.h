#pragma once

// The version the window's caption and --version show.
inline constexpr const char* VersionText = "1.05";
