#include <windows.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console.hpp"
#include "utf8.hpp"
#include "windows_file.hpp"
#include "windows_text.hpp"

namespace tonewright {
namespace {

/// Output waits in a buffer of this size until a flush or until it is full.
constexpr std::size_t output_buffer_bytes = 4096;
/// The most UTF-16 units one WriteConsoleW call is given: older consoles
/// refuse a write beyond their shared buffer of 64 KB.
constexpr std::size_t console_write_units = 8192;
/// What one ReadConsoleW call may return; a longer line comes in several.
constexpr std::size_t console_read_units = 1024;
/// What one ReadFile call on a pipe or file may return.
constexpr std::size_t input_read_bytes = 4096;
/// The longest pipe name looked at. The pipes of terminal emulators have names
/// of some forty characters; a longer name is none of theirs.
constexpr std::size_t pipe_name_units = 512;
/// Room for this many process ids in the console's list: the count is all
/// that matters, and a shared console gives 2 or more whether or not the ids fit.
constexpr std::size_t console_process_ids = 16;

/// The handle, or null when the process has none (GetStdHandle gives null or
/// INVALID_HANDLE_VALUE then).
HANDLE standard_handle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

bool is_pseudo_terminal_pipe(HANDLE handle) {
    if (handle == nullptr || GetFileType(handle) != FILE_TYPE_PIPE) return false;
    // The name follows a DWORD with its length in bytes.
    alignas(FILE_NAME_INFO)
        std::array<char, sizeof(FILE_NAME_INFO) + pipe_name_units * sizeof(wchar_t)> buffer{};
    if (GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                     static_cast<DWORD>(buffer.size())) == 0) {
        return false;
    }
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    const std::size_t units = info->FileNameLength / sizeof(wchar_t);
    if (units > pipe_name_units) return false;
    const std::wstring_view name(info->FileName, units);
    return is_pseudo_terminal_pipe_name(std::u16string(name.begin(), name.end()));
}

/// Standard output or error: UTF-8 text to a console through WriteConsoleW,
/// anything else (pipe, file) as the bytes themselves.
class OutputBuffer : public std::streambuf {
  public:
    explicit OutputBuffer(HANDLE handle) : handle_(handle), console_(is_console(handle)) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

  protected:
    int_type overflow(int_type c) override {
        if (!flush(false)) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return flush(true) ? 0 : -1; }

  private:
    /// Writes out the buffer; an incomplete UTF-8 sequence at its end stays
    /// for the next write unless `all`.
    bool flush(bool all) {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        const std::size_t count = console_ && !all ? complete_utf8_prefix(pending) : pending.size();
        const bool written = write(pending.substr(0, count));
        const std::string_view rest = pending.substr(count);
        std::copy(rest.begin(), rest.end(), buffer_.begin());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        pbump(static_cast<int>(rest.size()));
        return written;
    }

    bool write(std::string_view bytes) {
        if (handle_ == nullptr) return true;  // no such stream: the text goes nowhere
        if (console_) {
            const std::wstring text = wide_from_utf8(bytes);
            const wchar_t* units = text.data();
            std::size_t done = 0;
            while (done < text.size()) {
                DWORD count = 0;
                const auto chunk = static_cast<DWORD>(std::min(text.size() - done, console_write_units));
                if (WriteConsoleW(handle_, units + done, chunk, &count, nullptr) == 0 || count == 0)
                    return false;
                done += count;
            }
            return true;
        }
        while (!bytes.empty()) {
            DWORD count = 0;
            const auto chunk = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
            if (WriteFile(handle_, bytes.data(), chunk, &count, nullptr) == 0 || count == 0)
                return false;
            bytes.remove_prefix(count);
        }
        return true;
    }

    HANDLE handle_;
    bool console_;
    std::array<char, output_buffer_bytes> buffer_{};
};

/// Standard input: a console is read with ReadConsoleW and turned into UTF-8,
/// anything else as bytes. The carriage return of every "\r\n" is dropped, so
/// lines end as on POSIX; a line holding only Ctrl+Z ends a console's input,
/// as it does for the C runtime.
class InputBuffer : public std::streambuf {
  public:
    explicit InputBuffer(HANDLE handle) : handle_(handle), console_(is_console(handle)) {
        setg(text_.data(), text_.data(), text_.data());
    }

  protected:
    int_type underflow() override {
        while (gptr() == egptr()) {
            std::string bytes;
            if (!read(bytes)) return traits_type::eof();
            text_ = without_carriage_returns(bytes);
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }
        return traits_type::to_int_type(*gptr());
    }

  private:
    /// The next piece of input; false at its end or on a read error.
    bool read(std::string& bytes) {
        if (handle_ == nullptr || ended_) return false;
        if (console_) {
            std::array<wchar_t, console_read_units> units{};
            DWORD count = 0;
            if (ReadConsoleW(handle_, units.data(), static_cast<DWORD>(units.size()), &count,
                             nullptr) == 0 ||
                count == 0) {
                return false;
            }
            std::u16string text = pending_surrogate_;
            pending_surrogate_.clear();
            text.append(units.begin(), units.begin() + count);
            // A pair split by the buffer's end is completed by the next read.
            if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
                pending_surrogate_ = text.back();
                text.pop_back();
            }
            if (text == u"\x1A\r\n" || text == u"\x1A") {
                ended_ = true;
                return false;
            }
            bytes = utf8_from_utf16(text);
            return true;
        }
        std::array<char, input_read_bytes> buffer{};
        DWORD count = 0;
        // A pipe whose writer has gone reports ERROR_BROKEN_PIPE: its end.
        if (ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) ==
                0 ||
            count == 0) {
            return false;
        }
        bytes.assign(buffer.data(), count);
        return true;
    }

    /// `bytes` without the carriage return of each "\r\n"; one at the very end
    /// waits to see what follows.
    std::string without_carriage_returns(std::string_view bytes) {
        std::string text;
        text.reserve(bytes.size() + 1);
        if (carriage_return_pending_) {
            carriage_return_pending_ = false;
            if (!bytes.starts_with('\n')) text += '\r';
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                if (i + 1 == bytes.size()) {
                    carriage_return_pending_ = true;
                    continue;
                }
                if (bytes[i + 1] == '\n') continue;
            }
            text += bytes[i];
        }
        return text;
    }

    HANDLE handle_;
    bool console_;
    bool ended_ = false;
    bool carriage_return_pending_ = false;
    std::u16string pending_surrogate_;
    std::string text_;
};

}  // namespace

bool has_own_console() {
    std::array<DWORD, console_process_ids> ids{};
    if (GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size())) != 1) return false;
    return stdin_is_terminal();
}

bool stdin_is_terminal() {
    HANDLE input = standard_handle(STD_INPUT_HANDLE);
    return is_console(input) || is_pseudo_terminal_pipe(input);
}

void connect_standard_streams() {
    // Never destroyed: the streams flush into them while the process exits.
    static auto* const out = new OutputBuffer(standard_handle(STD_OUTPUT_HANDLE));
    static auto* const err = new OutputBuffer(standard_handle(STD_ERROR_HANDLE));
    static auto* const in = new InputBuffer(standard_handle(STD_INPUT_HANDLE));
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
    std::cin.rdbuf(in);
}

}  // namespace tonewright
