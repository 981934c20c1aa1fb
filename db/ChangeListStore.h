// ChangeListStore: where a change recorder keeps what it saw during a run, and how it
// writes the list at the end; the part of the change list that does not depend on how
// a backend tells the recorder of its writes.
//
// Changes are kept beside the settings' store path (in a private folder), never all in
// memory: cell changes in a ChangeCellLog (folded at the end into one entry per cell:
// first old value, last new value), rows inserted and deleted, and the rows of tables
// the run empties and fills again, in an SQLite file at the store path (a row's first
// event says how it was before the run, its last how it is after).
//
// WriteList writes the list, one JSON object a line, to the output path (when one is
// given) and counts the changes per table and column:
//   {"table":"Customer","row":12,"key":77,"column":"Balance","old":10.5,"new":12}
//   {"table":"RawPlant","row":3,"removed":{"Plant":"A","RawDesc":"POLY",...}}
//   {"table":"RawPlant","row":3,"added":{...}}
// "row" names the row as the backend does, "key" is the natural key (one value, or an
// array for several key columns; left out when the table has none). Values are as the
// database holds them: numbers as numbers (a real always with a point or an exponent),
// text as a string (bytes that are not UTF-8 as U+FFFD), null as null, a blob as
// {"blob":"<hex>"}. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/ChangeCellLog.h"
#include "db/ChangeRecorder.h"

namespace quorvane::db {

class ChangeListStore {
 public:
  struct Table {
    std::string name;
    std::vector<std::string> columns;  // empty until the recorder knows them
    std::vector<int> keyColumns;       // the natural key's columns, places in `columns`
    bool refilled = false;             // listed row by row, before and after
  };

  // Creates the store at SETTINGS.storePath. Throws DatabaseError.
  explicit ChangeListStore(ChangeListSettings settings);
  ~ChangeListStore();
  ChangeListStore(const ChangeListStore&) = delete;
  ChangeListStore& operator=(const ChangeListStore&) = delete;

  const ChangeListSettings& Settings() const { return settings_; }

  // The number of the table NAME (as stored), registered on first sight.
  int TableId(const std::string& name);
  Table& At(int id) { return tables_[static_cast<std::size_t>(id)]; }
  const Table& At(int id) const { return tables_[static_cast<std::size_t>(id)]; }
  std::size_t TableCount() const { return tables_.size(); }
  // Gives table ID its COLUMNS (in their order), and with them its natural key's places.
  void SetColumns(int id, std::vector<std::string> columns);
  // The name of column COLUMN of table ID, or "#N" for one not known.
  std::string ColumnName(int id, int column) const;

  // One change of a cell, in the order the changes happen (ChangeCellLog::Add).
  void AddCell(int table, std::int64_t row, int column, std::int64_t run, std::span<const CellValue> key,
               const CellValue& before, const CellValue& after);
  // An event of row ROW of table ID: BEFORE (its content as a JSON object, or nullopt
  // when it was not there) counts at its first event only; AFTER (likewise) is how it is
  // now.
  void NoteRow(int table, std::int64_t row, std::optional<std::string_view> before,
               std::optional<std::string_view> after);
  // Every row of table ID is gone as far as the store knows: the rows read next are
  // the table's rows after the run.
  void ForgetRowsAfter(int table);

  // VALUES of COLUMNS as a JSON object, appended to OUT.
  static void AppendRow(std::string& out, const std::vector<std::string>& columns, std::span<const CellValue> values);

  // The value a cell holds in the database now, for a cell whose last change the
  // database may have undone; its views stay valid until the next call.
  using ReadNow = std::function<CellValue(const ChangeCellLog::Cell&)>;
  // Writes the list and counts the changes. A cell whose last change was made by a run
  // for which UNDONE says true is listed with the value READ_NOW gives (and not at all
  // when that is its value before the run). Throws DatabaseError.
  void WriteList(const std::function<bool(std::int64_t run)>& undone, const ReadNow& readNow);
  const std::vector<TableChangeCount>& Counts() const { return counts_; }

 private:
  struct Store;
  ChangeListSettings settings_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<ChangeCellLog> cells_;
  std::vector<Table> tables_;
  std::unordered_map<std::string, int> tableIds_;
  std::vector<TableChangeCount> counts_;
};

}  // namespace quorvane::db
