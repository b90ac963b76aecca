# Every dependency comes from Debian 12's packages (see scripts/install-deps). These are the
# platform-free ones; the platform backend's folder finds its own.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
if(KORVEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
