#include "window/Version.h"
