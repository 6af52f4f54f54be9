#pragma once
// Reads typed values off the front of a fuzzer's byte string.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tonewright::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }

    /// Up to `max` bytes as a string.
    std::string take_string(std::size_t max) {
        const std::size_t n = max < size_ ? max : size_;
        std::string text(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return text;
    }

    std::size_t remaining() const { return size_; }
    const std::uint8_t* data() const { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace tonewright::fuzz
