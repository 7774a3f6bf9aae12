// Every header the violation cases reach for exists and is reachable from above.
#include "capture/UWavein.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"
#include "tonegen/ToneGen.h"
#include "window/Version.h"
