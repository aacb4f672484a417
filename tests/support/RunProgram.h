// Runs a program as a child process and waits for it: how the kernel tests
// and the benchmarks drive `ip` and `sysctl`. The child starts in the calling
// thread's network namespace, not the process's.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What of the child's output goes to /dev/null instead of the caller's
// streams.
enum class TDiscard { Nothing, Output, OutputAndErrors };

// `arguments` start with the program, looked up on PATH. `input`, when
// given, is written to the child's standard input; without it, the child
// reads the caller's. The exit status, or -1 when the program could not be
// started or did not exit.
int RunProgram(std::vector<std::string> arguments, TDiscard discard = TDiscard::Nothing,
               const std::optional<std::string>& input = std::nullopt);
