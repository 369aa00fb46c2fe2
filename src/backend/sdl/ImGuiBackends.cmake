# Dear ImGui for the SDL backend. Debian's libimgui-dev (1.86) ships the
# core, imgui_stdlib and the SDL2 platform backend (imgui_impl_sdl) in its
# static library, but the SDL_Renderer backend only as an example source:
# that one is compiled here from where the package installs it, never
# copied into the tree. Compiling imgui_impl_sdl.cpp again is not needed.
#
# Defines `sotka_imgui`, a static library to link the SDL backend with; its
# headers are system headers, so ImGui's own warnings stay out of our build.
if(TARGET sotka_imgui)
  return()
endif()

# Own prefixes, so that the variables of the including file's own
# pkg-config look-ups stay untouched.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SOTKA_IMGUI_PC REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(SOTKA_IMGUI_SDL2_PC REQUIRED IMPORTED_TARGET sdl2)

set(SOTKA_IMGUI_BACKENDS_SOURCE_DIR /usr/share/doc/libimgui-dev/examples/backends)
set(SOTKA_IMGUI_BACKEND_SOURCES ${SOTKA_IMGUI_BACKENDS_SOURCE_DIR}/imgui_impl_sdlrenderer.cpp)
set(SOTKA_IMGUI_INCLUDE_DIRS ${SOTKA_IMGUI_PC_INCLUDE_DIRS} /usr/include/imgui/backends)
foreach(source ${SOTKA_IMGUI_BACKEND_SOURCES})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: install libimgui-dev")
  endif()
endforeach()

add_library(sotka_imgui STATIC ${SOTKA_IMGUI_BACKEND_SOURCES})
target_include_directories(sotka_imgui SYSTEM PUBLIC ${SOTKA_IMGUI_INCLUDE_DIRS})
# Third-party code: its warnings are not ours to fix.
target_compile_options(sotka_imgui PRIVATE -w)
target_link_libraries(sotka_imgui PUBLIC PkgConfig::SOTKA_IMGUI_PC PkgConfig::SOTKA_IMGUI_SDL2_PC)
