#include "capture/Placeholder.h"
