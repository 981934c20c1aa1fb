/*
 * Builds the change recorder's settings for a run and turns the recorder's per-table counts into
 * the change part of the run summary. RunChangeListSettings fills in the store and output paths, a
 * natural key for each table the run writes, and the tables it refills. FormatChangeCounts only
 * formats the counts it is given. The two functions share no state.
 */
#include "app/ChangeList.h"

#include <fmt/format.h>

namespace quorvane {

db::ChangeListSettings RunChangeListSettings(const std::string& storePath, const std::string& outputPath) {
  db::ChangeListSettings s;
  s.storePath = storePath;
  s.outputPath = outputPath;
  // The columns a person looks a row up by; several where one does not tell the row.
  s.keys = {
      {"Order", {"Order"}},          {"OrderExt", {"Order"}},       {"OrdLam", {"Order"}},
      {"OrderRolls", {"Order", "Roll"}}, {"Customer", {"Code"}},    {"Raw", {"Desc"}},
      {"Btran", {"BOL", "ORDER"}},   {"BlHead", {"BOL"}},           {"OrSched", {"Order", "ReleaseNo"}},
      {"PoHead", {"PO"}},            {"PoTran", {"PO", "Item"}},    {"InHead", {"Invoice"}},
      {"InTran", {"Invoice", "Item"}}, {"Product", {"Order"}},      {"OrdFinish", {"Order"}},
      {"OrdRaw", {"PO", "Item"}},    {"Plant", {"Plant"}},
  };
  // Neither table has an entry in keys above; each is named only as a table the run empties and
  // fills again.
  s.refilledTables = {"RawPlant", "SetTemp"};
  return s;
}

std::string FormatChangeCounts(const std::vector<db::TableChangeCount>& counts, bool dryRun) {
  std::string out = dryRun ? "\nDry run: nothing was written to the database; the run worked on a copy.\n"
                             "Values that a run would change:\n"
                           : "\nValues the run changed:\n";
  // An empty list still prints a line, so the heading is never left standing alone.
  if (counts.empty()) out += "  none\n";
  for (const db::TableChangeCount& t : counts) {
    out += fmt::format("  {}:", t.table);
    // Each count is printed only when nonzero. For example, 1 changed row and 2 added rows on
    // Order read "  Order: 1 row 2 added"; a table with all three counts at zero prints only its
    // name and colon.
    if (t.rows) out += fmt::format(" {} {}", t.rows, t.rows == 1 ? "row" : "rows");
    if (t.removed) out += fmt::format(" {} removed", t.removed);
    if (t.added) out += fmt::format(" {} added", t.added);
    out += "\n";
    // Column names are padded to 20 characters and counts are right-aligned in 9. Longer names
    // push the count along rather than being cut.
    for (const auto& [column, values] : t.columns)
      out += fmt::format("    {:<20} {:>9} {}\n", column, values, values == 1 ? "value" : "values");
  }
  return out;
}

}  // namespace quorvane
