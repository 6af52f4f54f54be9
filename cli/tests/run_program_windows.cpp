#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "run_program.hpp"
#include "windows_text.hpp"

namespace tonewright::test {
namespace {

/// `argument` quoted for the command line so that the standard splitting
/// (CommandLineToArgvW) gives it back unchanged: backslashes count only
/// before a quote, where they are doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            text.append(backslashes * 2 + 1, L'\\');
        } else {
            text.append(backslashes, L'\\');
        }
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    text += L'"';
    return text;
}

/// An anonymous temporary file that a child process can inherit, deleted
/// when the last handle to it closes.
class TemporaryFile {
  public:
    TemporaryFile() {
        static std::atomic<unsigned> counter{0};
        wchar_t folder[MAX_PATH + 1] = {};
        if (GetTempPathW(MAX_PATH + 1, folder) == 0)
            throw std::runtime_error("no temporary folder");
        const std::wstring name = std::wstring(folder) + L"tonewright-run-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a temporary file");
    }
    ~TemporaryFile() { CloseHandle(handle_); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    HANDLE handle() const { return handle_; }

    void write(const std::string& text) {
        DWORD count = 0;
        if (!text.empty() && (WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()),
                                        &count, nullptr) == 0 ||
                              count != text.size())) {
            throw std::runtime_error("cannot write to the child's input");
        }
        rewind();
    }

    std::string read_all() {
        rewind();
        std::string text;
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(handle_, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
            text.append(buffer, count);
        }
        return text;
    }

  private:
    // The child shares the file position: start over before each use.
    void rewind() { SetFilePointer(handle_, 0, nullptr, FILE_BEGIN); }

    HANDLE handle_;
};

}  // namespace

ProgramResult run_program(const ProgramRun& run) {
    std::wstring command_line = quoted(run.program.native());
    for (const std::string& arg : run.args) command_line += L" " + quoted(wide_from_utf8(arg));

    TemporaryFile input;
    if (run.input) input.write(*run.input);  // absent: an input that ends at once
    TemporaryFile out;
    TemporaryFile err;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.handle();
    startup.hStdOutput = out.handle();
    startup.hStdError = err.handle();
    PROCESS_INFORMATION process{};
    const std::wstring folder = run.working_folder.native();
    // No console: the program must see what it sees when its output goes to
    // files, as in the POSIX helper.
    if (CreateProcessW(run.program.native().c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, folder.empty() ? nullptr : folder.c_str(),
                       &startup, &process) == 0) {
        throw std::runtime_error("CreateProcessW failed");
    }
    CloseHandle(process.hThread);

    ProgramResult result;
    const auto limit = static_cast<DWORD>(run.time_limit.count() * 1000);
    if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.signal = 9;  // as if killed, like the POSIX helper's alarm
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    result.out = out.read_all();
    result.err = err.read_all();
    return result;
}

}  // namespace tonewright::test
