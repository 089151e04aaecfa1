# Writes OUTPUT, a C++ source holding the files FILES (a comma-separated list of paths
# under PAGE_DIR) as byte arrays, with the table page_assets.cpp searches.
# Run at build time (cmake -P), so an edit of the page rebuilds the program.
string(REPLACE "," ";" FILES "${FILES}")
set(arrays "")
set(table "")
set(count 0)
foreach(file IN LISTS FILES)
  file(READ "${PAGE_DIR}/${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of a reasonable length for compilers and diff tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
  if(file MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(file MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(file MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(file MATCHES "\\.svg$")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "embed_page: no content type for ${file}")
  endif()
  string(APPEND arrays "const unsigned char kFile${count}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"/${file}\", \"${type}\", kFile${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Written by src/view/embed_page.cmake from src/view/page/: do not edit.\n"
  "#include \"view/page_assets.h\"\n\nnamespace view {\nnamespace {\n"
  "${arrays}}  // namespace\n\n"
  "extern const PageAsset kPageAssets[] = {\n${table}};\n"
  "extern const std::size_t kPageAssetCount = ${count};\n\n}  // namespace view\n")
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
