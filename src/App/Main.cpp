// The process entry of ZeloVemo: the framework's standard one.

#include "App/StandaloneApplication.h"

START_JUCE_APPLICATION (Zelo::Vemo::App::StandaloneApplication)
