#include "capture/UWavein.h"
