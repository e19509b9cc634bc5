#pragma once

#include <stdexcept>

namespace kalvory {

// A server operation that gave no usable data: no answer, an answer refused by the server
// ("status" not true), or an answer whose envelope is not the expected shape.
class ServerCallError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kalvory
