/*
 * Passes the process's arguments to kivoMain and returns its exit code.
 */
#include "Kivo/app/KivoMain.h"

int main(int argc, char** argv) { return kivo::kivoMain(argc, argv); }
