#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <string>

namespace kalvory {

// The signed-in salesperson. user_types is the list as the server sent it (texts such as
// "Offline Order"); none when the server sent none.
struct User {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> token;
    std::optional<boost::json::array> user_types;

    static User fromJson(const boost::json::object& object);
    // Writes "name", "email", "token", "user_types", null for each one that is none.
    boost::json::object toJson() const;

    bool operator==(const User&) const = default;
};

BOOST_DESCRIBE_STRUCT(User, (), (name, email, token, user_types))

} // namespace kalvory
