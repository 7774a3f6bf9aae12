// Every header the violation cases reach for exists and is reachable from above.
#include "capture/Placeholder.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"
#include "tonegen/Placeholder.h"
#include "window/Version.h"
