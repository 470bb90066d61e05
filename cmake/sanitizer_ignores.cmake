# Checks that a library's own code is known to trip, left out of a clang sanitizer build:
# RapidJSON 1.1.0 (Debian 12) adds to its stack's null pointer before the first push (fixed after
# that release). GCC's checks do not trip on it.
function(qel_ignore_known_library_faults)
    # Written only when its text changes: every unit depends on it.
    set(ignores ${CMAKE_BINARY_DIR}/sanitizer_ignores.txt)
    file(CONFIGURE OUTPUT ${ignores} CONTENT "[pointer-overflow]\nsrc:*/rapidjson/internal/stack.h\n")
    add_compile_options(-fsanitize-ignorelist=${ignores})
endfunction()
