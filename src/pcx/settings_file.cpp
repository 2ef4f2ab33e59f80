#include "pcx/settings_file.h"
