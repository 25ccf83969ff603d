// tavrik: the program entry.
#include "app/startup.h"

int main(int argc, char** argv) { return tavrik_main(argc, argv); }
