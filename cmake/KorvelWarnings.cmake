# Warnings are on in every build; CI turns them into errors (-DKORVEL_WERROR=ON in scripts/ci/),
# while a packager's or user's build with another compiler still completes.
option(KORVEL_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(KORVEL_WERROR)
  add_compile_options(-Werror)
endif()
