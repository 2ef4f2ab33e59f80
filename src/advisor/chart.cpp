#include "advisor/chart.h"
