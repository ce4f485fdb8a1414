#pragma once

namespace kovo {

// Parses the command line, runs one subcommand and returns the process's exit status:
// 0 after help or a normal run, 64 for a rejected command line, 1 for a failed run.
int runTool(int argc, char** argv);

}  // namespace kovo
