/*
 * Generates the program's entry point, which has JUCE create and run SorvexApplication.
 */
#include "app/SorvexApplication.h"

START_JUCE_APPLICATION (SorvexApplication)
