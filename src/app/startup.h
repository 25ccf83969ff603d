// Program entry and exit: the two passes over the command line, the outside libraries, start-up
// progress, building the main window, the event loop and the order of shut-down.
#pragma once

int tavrik_main(int argc, char** argv);
