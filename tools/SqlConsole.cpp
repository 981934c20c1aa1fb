/*
 * Runs a whole SQL script against a database and reports the outcome as text. RunSqlConsole reads
 * the stream to its end, opens the database read-write, builds a catalog and script engine over it
 * and executes the text in one call. Only the last SELECT's result set is printed, by PrintTable,
 * which formats each value with Cell and pads every column to its widest entry. Errors swallowed
 * inside TRY still return 0, while a DatabaseError from opening or running returns 1.
 */
#include "tools/SqlConsole.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/sql/ScriptEngine.h"

namespace quorvane {
namespace {

std::string Cell(const db::Value& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsInteger()) return std::to_string(v.Integer());
  if (v.IsReal()) {
    char buf[64];
    // Up to 15 significant digits, so 0.1 prints as "0.1" and not as its longer binary expansion.
    std::snprintf(buf, sizeof buf, "%.15g", v.Real());
    return buf;
  }
  if (v.IsText()) return v.Text();
  return "<blob " + std::to_string(v.Bytes().size()) + " bytes>";
}

bool RightAligned(db::ColumnKind k) { return db::IsNumericKind(k); }

void PrintTable(const db::sql::ResultSet& rs, std::ostream& out) {
  const std::size_t n = rs.columns.size();
  std::vector<std::size_t> width(n);
  std::vector<std::vector<std::string>> cells;
  for (std::size_t c = 0; c < n; ++c) width[c] = rs.columns[c].name.size();
  for (const auto& row : rs.rows) {
    std::vector<std::string> line;
    // Cells past the header's column count are dropped; a shorter row just has fewer cells, and
    // the print loop below follows the row's own length.
    for (std::size_t c = 0; c < n && c < row.size(); ++c) {
      line.push_back(Cell(row[c]));
      width[c] = std::max(width[c], line.back().size());
    }
    cells.push_back(std::move(line));
  }
  // The last column is not padded on the right: no trailing blanks.
  auto pad = [&](const std::string& s, std::size_t c, bool right) {
    // Width is the column's longest entry, e.g. width 5 and "ab" gives three blanks.
    const std::string fill(width[c] - std::min(width[c], s.size()), ' ');
    // Right-aligned cells are padded on the left even in the last column.
    return right ? fill + s : c + 1 == n ? s : s + fill;
  };
  for (std::size_t c = 0; c < n; ++c) out << (c ? " | " : "") << pad(rs.columns[c].name, c, false);
  out << "\n";
  for (std::size_t c = 0; c < n; ++c) out << (c ? "-+-" : "") << std::string(width[c], '-');
  out << "\n";
  for (const auto& line : cells) {
    for (std::size_t c = 0; c < line.size(); ++c)
      out << (c ? " | " : "") << pad(line[c], c, RightAligned(rs.columns[c].type.kind));
    out << "\n";
  }
  out << "(" << rs.rows.size() << (rs.rows.size() == 1 ? " row)\n" : " rows)\n");
}

}  // namespace

int RunSqlConsole(const db::DatabaseUri& database, std::istream& script, std::ostream& out, std::ostream& err) {
  // The script is read fully before the database is opened, so it is consumed even when opening
  // fails.
  const std::string text{std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()};
  try {
    const std::unique_ptr<db::Database> db = db::OpenDatabase(database, db::OpenMode::ReadWrite);
    db::Catalog catalog(*db);
    db::sql::ScriptEngine engine(*db, catalog, db->MakeEnginePrinter());
    const db::sql::ScriptOutcome outcome = engine.Execute(text);
    if (outcome.lastSelect) PrintTable(*outcome.lastSelect, out);
    else out << outcome.statementsRun << (outcome.statementsRun == 1 ? " statement" : " statements") << " run\n";
    for (const auto& e : outcome.tryErrors) err << "quorvane-db sql: ignored inside TRY: " << e << "\n";
    return 0;
  } catch (const db::DatabaseError& e) {
    // Named, so that the message can be told from the shell's and other programs' in a log.
    err << "quorvane-db sql: error: " << e.what() << "\n";
    if (e.StatementNumber() > 0)
      err << "quorvane-db sql: in statement " << e.StatementNumber() << ": " << e.Statement() << "\n";
    return 1;
  }
}

int RunSqlConsole(const std::string& databasePath, std::istream& script, std::ostream& out, std::ostream& err) {
  return RunSqlConsole(db::SqliteUri(databasePath), script, out, err);
}

}  // namespace quorvane
