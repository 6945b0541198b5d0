// Runs its arguments with SIGTERM, SIGUSR1, SIGCHLD and SIGPIPE ignored, the
// way a careless launcher might start the tool: ignored dispositions survive
// exec.
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: exec_ignoring_signals <program> [arguments...]\n", stderr);
        return 2;
    }
    for (const int sig : {SIGTERM, SIGUSR1, SIGCHLD, SIGPIPE})
        std::signal(sig, SIG_IGN);
    ::execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
