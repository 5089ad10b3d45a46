#pragma once

// Peak resident memory of one run of a job alone in a fresh child process,
// so that neither the benchmark's own memory nor earlier runs count.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vel::bench {

// Peak resident memory in MB of one run of job (answering true) in a child
// process; -1 when it could not be measured or the job failed.
template <class Job>
double childPeakMegabytes(Job job) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(job() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace vel::bench
