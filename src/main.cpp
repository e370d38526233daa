#include "cli/app.h"

int main(int argc, char** argv) { return tw::cli::Main(argc, argv); }
