/*
 * Passes the command line to RunApplicationProcess; its result is the exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return RunApplicationProcess(argc, argv); }
