# Writes OUTPUT: a C++ source that holds the text of INPUT (db/schema.sql) as
# quorvane::db::SchemaSql(), so that the programs need no file at run time.
file(READ ${INPUT} text)
set(body "// Generated from db/schema.sql; do not edit.\n#include \"db/SchemaText.h\"\n\n")
string(APPEND body "namespace quorvane::db {\n\nstd::string_view SchemaSql() {\n")
string(APPEND body "  static constexpr std::string_view kText = R\"QVSCHEMA(${text})QVSCHEMA\";\n")
string(APPEND body "  return kText;\n}\n\n}  // namespace quorvane::db\n")
file(WRITE ${OUTPUT} "${body}")
