#include "advisor/suggestion.h"
