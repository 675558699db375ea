/*
 * Hands the arguments to settingsMain and returns its result as exit code.
 */
#include "KivoSettings/app/SettingsMain.h"

int main(int argc, char** argv) { return kivo::settingsMain(argc, argv); }
