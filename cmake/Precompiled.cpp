// The precompiled header's own target compiles this file alone
// (cmake/PrecompiledHeaders.cmake).
