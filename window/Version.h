#pragma once
// The version the window's caption and --version show: the engine's, which
// the build passes on from the project's version.

#include "engine/Version.h"
