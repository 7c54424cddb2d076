// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#ifdef _WIN32
// The arguments in UTF-16, as the system holds them (linked with -municode).
int wmain(int argc, wchar_t** argv) { run_driver(argc, argv); }
#else
int main(int argc, char** argv) { run_driver(argc, argv); }
#endif
