#include "run_program.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tonewright::test {
namespace {

/// The argument vector for execv; the strings must outlive the call.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

/// An anonymous temporary file, open for reading and writing.
int temporary_file() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("cannot create a temporary file");
    const int fd = dup(fileno(file));
    std::fclose(file);
    if (fd < 0) throw std::runtime_error("cannot duplicate a temporary file");
    return fd;
}

// Everything `fd` gives until its end or an error (a terminal whose other
// side has closed ends with EIO).
std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::string read_all_from_start(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0) return {};
    return read_to_end(fd);
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write to the child's input");
        done += static_cast<std::size_t>(n);
    }
}

/// In the child, after the standard streams are in place: enter the working
/// folder, arm the time limit (an alarm survives exec) and start the program.
/// Only async-signal-safe calls, since the test process may have threads.
[[noreturn]] void exec_child(const ProgramRun& run, const std::string& working_folder,
                             char* const* argv) {
    if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
    alarm(static_cast<unsigned>(run.time_limit.count()));
    execv(argv[0], argv);
    _exit(127);
}

ProgramResult wait_for(pid_t child) {
    ProgramResult result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
    const std::string program = run.program.string();
    const std::string working_folder = run.working_folder.string();
    const std::vector<char*> argv = make_argv(program, run.args);

    int input = -1;
    if (run.input) {
        input = temporary_file();
        write_all(input, *run.input);
        lseek(input, 0, SEEK_SET);
    } else {
        input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0) throw std::runtime_error("cannot open /dev/null");
    }
    // Files rather than pipes: nothing can block however much the child writes.
    const int out = temporary_file();
    const int err = temporary_file();

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (dup2(input, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        for (const int fd : {input, out, err}) {
            if (fd > STDERR_FILENO) close(fd);
        }
        exec_child(run, working_folder, argv.data());
    }
    ProgramResult result = wait_for(child);
    result.out = read_all_from_start(out);
    result.err = read_all_from_start(err);
    close(input);
    close(out);
    close(err);
    return result;
}

ProgramResult run_program_on_terminal(const ProgramRun& run, const std::string& typed) {
    const std::string program = run.program.string();
    const std::string working_folder = run.working_folder.string();
    const std::vector<char*> argv = make_argv(program, run.args);

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    // Opened here, before the fork, so that typed input can never arrive before
    // the terminal's other end exists.
    const int terminal = open(name, O_RDWR | O_NOCTTY);
    if (terminal < 0) throw std::runtime_error("cannot open the terminal side");

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(master);
        if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
        if (dup2(terminal, STDIN_FILENO) < 0 || dup2(terminal, STDOUT_FILENO) < 0 ||
            dup2(terminal, STDERR_FILENO) < 0) {
            _exit(126);
        }
        if (terminal > STDERR_FILENO) close(terminal);
        exec_child(run, working_folder, argv.data());
    }
    // Keep `typed` short: it is written before the output is read.
    write_all(master, typed);
    close(terminal);

    // Reading ends with EIO once the child (and anything it started) has closed
    // the terminal.
    std::string output = read_to_end(master);
    close(master);
    ProgramResult result = wait_for(child);
    result.out = std::move(output);
    return result;
}

}  // namespace tonewright::test
