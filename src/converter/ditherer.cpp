#include "converter/ditherer.h"
