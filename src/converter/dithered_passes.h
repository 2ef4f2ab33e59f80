#pragma once
// The converter's two dithered passes and the settings of automatic
// operation.

#include "console/console.h"
#include "converter/converter_run.h"

namespace converter {

// Switch 1: gamma, brightness and contrast from the settings file; switch 0:
// neutral values. Runs before the new file is created.
void takeAutomaticSettings(ConverterRun& run, console::Console& console);

// A monochrome scan's cell levels, through the tone curve, error-diffused
// onto 64 grays without a question.
void runAutomaticPass(ConverterRun& run, console::Console& console);

// A 256-colour image's luminance, contrast-stretched and error-diffused onto
// the gray layout chosen at the menu; the size stays.
void runColourPass(ConverterRun& run, console::Console& console);

}  // namespace converter
