// The C entry point of a program of the system: everything else is WinMain.
#include "platform/program.h"

int main(int argc, char** argv) { return platform::RunProgram(argc, argv, WinMain); }
