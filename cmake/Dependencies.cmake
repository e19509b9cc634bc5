# Every third-party package the project builds against, found in one place.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test Concurrent)
find_package(Qt6 COMPONENTS Bluetooth QUIET)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(SQLiteCpp REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(Cups QUIET)
find_package(httplib QUIET)
find_package(Threads REQUIRED)

set(CMAKE_AUTOMOC ON)
