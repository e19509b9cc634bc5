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
find_package(PkgConfig REQUIRED)
# QR codes on receipts (the UPI payment link); tests read them back with ZXing.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ZXING QUIET IMPORTED_TARGET zxing)

set(CMAKE_AUTOMOC ON)
