#include "converter/tone_tables.h"
