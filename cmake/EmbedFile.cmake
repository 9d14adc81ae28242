# cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<symbol> -P EmbedFile.cmake: writes a C++ source
# that defines storage::<NAME> (the file's bytes, then a NUL) and storage::<NAME>_SIZE.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
file(WRITE ${OUTPUT}
     "// Generated from ${INPUT} by cmake/EmbedFile.cmake.\n"
     "#include <cstddef>\n"
     "namespace storage {\n"
     "extern const char ${NAME}[];\n"
     "extern const std::size_t ${NAME}_SIZE;\n"
     "const char ${NAME}[] = {${bytes}'\\0'};\n"
     "const std::size_t ${NAME}_SIZE = ${size};\n"
     "}  // namespace storage\n")
