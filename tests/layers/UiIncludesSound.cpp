#include "platform/sound/MMSystem.h"
