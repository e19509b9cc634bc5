#include "domain/json/JsonKindError.h"

#include <utility>

namespace kalvory {

JsonKindError::JsonKindError(std::string expected, std::string path)
    : _expected(std::move(expected)), _path(std::move(path))
{
    _rebuildMessage();
}

void JsonKindError::prependKey(std::string_view key)
{
    std::string joined(key);
    if (!_path.empty() && _path.front() != '[')
        joined += '.';
    _path = joined + _path;
    _rebuildMessage();
}

void JsonKindError::prependIndex(std::size_t index)
{
    std::string joined = '[' + std::to_string(index) + ']';
    if (!_path.empty() && _path.front() != '[')
        joined += '.';
    _path = joined + _path;
    _rebuildMessage();
}

void JsonKindError::_rebuildMessage()
{
    _message = "JSON value of the wrong kind at \"" + _path + "\": expected " + _expected;
}

} // namespace kalvory
