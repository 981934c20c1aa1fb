/*
 * Checks a database against the compiled-in schema by running the schema text into a scratch
 * database and comparing the two catalogs. A table that is missing or temporary is reported, and
 * its columns and indexes are skipped. Otherwise each expected column must exist with a compatible
 * kind. Each expected index is matched by its leading columns or by its tag name. Every mismatch
 * goes into the returned list.
 */
#include "db/SchemaCheck.h"

#include <fmt/format.h>

#include "db/Catalog.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"

namespace quorvane::db {

namespace {

// Indexes the schema declares by their columns carry "_by_" in their name; every
// other index is a tag that datasets open by name.
bool IsByFields(const std::string& indexName) {
  return FoldName(indexName).find("_BY_") != std::string::npos;
}

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string out;
  // For {"A", "B"} this gives "A, B"; the separator is added only once the output is non-empty.
  for (const auto& c : columns) out += (out.empty() ? "" : ", ") + c;
  return out;
}

}  // namespace

std::vector<std::string> CheckAgainstSchema(Database& database) {
  // The reference is built fresh on each call, so the expected tables, columns and indexes are
  // exactly what the schema text creates.
  const std::unique_ptr<Database> reference = OpenScratchDatabase();
  reference->Exec(SchemaSql());
  Catalog want(*reference);
  Catalog have(database);

  std::vector<std::string> problems;
  for (const auto& name : want.TableNames()) {
    const TableInfo* expected = want.FindTable(name);
    const TableInfo* actual = have.FindTable(name);
    // A temporary table of that name does not count as the table.
    if (!actual || actual->temporary) {
      problems.push_back(fmt::format("missing table {}", name));
      continue;
    }
    // A non-empty addRowIdentity holds the statement that would add the row identity; the table is
    // still checked further.
    if (!actual->addRowIdentity.empty())
      problems.push_back(fmt::format("table {} has no row identity; add it with: {}", actual->name,
                                     actual->addRowIdentity));
    for (const auto& column : expected->columns) {
      const ColumnInfo* found = actual->FindColumn(column.name);
      if (!found) {
        problems.push_back(fmt::format("missing column {}.{}", name, column.name));
      } else if (!KindsCompatible(column.type.kind, found->type.kind)) {
        problems.push_back(fmt::format("column {}.{} is {} (declared \"{}\"), expected {}", name,
                                       column.name, KindName(found->type),
                                       found->declaredType, KindName(column.type)));
      }
    }
    for (const auto& index : expected->indexes) {
      if (IsByFields(index.name)) {
        if (!actual->FindIndexByFields(index.columns))
          problems.push_back(fmt::format("missing index on {}({}) (any index leading with these columns)",
                                         name, ColumnList(index.columns)));
        continue;
      }
      const IndexInfo* found = actual->FindIndex(index.name);
      if (!found) {
        problems.push_back(fmt::format("missing index tag {} on {}({})", index.name, name,
                                       ColumnList(index.columns)));
      } else if (found->columns.empty() || !NamesEqual(found->columns.front(), index.columns.front())) {
        problems.push_back(fmt::format("index tag {} leads with {}, expected {}", found->name,
                                       found->columns.empty() ? "no column" : found->columns.front(),
                                       index.columns.front()));
      }
    }
  }
  return problems;
}

}  // namespace quorvane::db
