#include "tonegen/Placeholder.h"
