#pragma once

namespace quarn {

// Where a call was written, taken as a default argument the way
// std::source_location::current() is. Ours because clang 14 cannot compile
// libstdc++'s std::source_location; the builtins it rests on are understood by
// GCC and clang alike, and both give the function's bare name ("run"; inside a
// lambda "operator()"). Empty texts where there is no function.
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                            const char* function = __builtin_FUNCTION()) noexcept
    {
        return SourceLocation(file, line, function);
    }

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    constexpr SourceLocation(const char* file, unsigned line, const char* function) noexcept
        : file_(file), line_(line), function_(function)
    {
    }

    const char* file_;
    unsigned line_;
    const char* function_;
};

} // namespace quarn
