// Table: a table dataset, a cursor over one database table.
//
// A Table is declared once (TableDef: its table, its index by tag or by fields, its
// master link and the columns it binds) and keeps that configuration for the run.
//
// Order: by the columns of its index (then row id), or natural (row id) order when it
// names none. Master link: while the master's cursor is on a record, the table shows
// only records whose leading key columns equal the master's fields, and it follows the
// master whenever the master's cursor moves (it repositions on its first record; the
// query runs when the detail is next used, so a detail nobody reads costs nothing).
// A master on no record (closed, or at Eof) leaves the detail empty. Linked by one
// number column, a detail reads the records of the master's key and of the keys
// after it in one statement, and serves the masters that follow from them while
// nothing has written the table (see Connection::ReadStamp).
// Filter: an expression of the filter language (see FilterExpression.h); with
// Filtered on, navigation and RecordCount skip records that do not match.
//
// Eof: true after First() or Next() when there is no (further) visible record; the
// fields then read as null. Open() leaves the cursor on the first visible record.
//
// Edit/Post: Edit() puts the current record into edit state; field writes change the
// record in memory; Post() writes the modified columns only (columns other programs
// changed meanwhile are not overwritten) and returns to browse state. A cursor move
// (First, Next, FindKey, a master move) while editing first posts when a field
// changed, else cancels; so does Close() (and Disconnect, which closes every table).
// Every posted row is stored as far as the run is concerned (see Connection for
// grouped commits).
//
// Walking: each First/Next is one indexed seek of a prepared statement ("the first
// record after the current key"), so rows updated during the walk are neither skipped
// nor seen twice, no cursor stays open between calls and memory does not grow with
// the table. The seek also reads a few records ahead, and a table without a master
// keeps its first record and its FindKey answers; all of them are used only while
// the connection's ReadStamp shows that nothing has written the table since (a post
// of the walk's own record, key unchanged, excepted).
//
// Fetching: a row brings only the columns of the fields asked for so far (by
// FieldByName, the key and a master link); a field asked for the first time is fetched
// for the current record at once, so every field reads its record's value.
//
// Errors: DatabaseError, naming the component, table, index or column that is wrong.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Field.h"
#include "db/RowId.h"

namespace quorvane::db {

class Connection;

struct TableDef {
  std::string component;                 // the component's name, for messages: "TblOrder"
  std::string table;                     // the database table: "Order"
  std::string indexName;                 // index tag ("BOL" finds index "BlHead_BOL"), or ""
  std::vector<std::string> indexFields;  // index by its leading columns ("Order", "Code"), or {}
  std::vector<std::string> masterFields; // master's fields for the link ("Order"), or {}
  std::vector<std::string> columns;      // every bound column; each must exist when opening
                                         // ({} binds every column of the table)
  // Columns the component reads or writes with the kind it expects; Open() fails when
  // one is missing or of an incompatible kind (see KindsCompatible).
  struct Expected {
    std::string column;
    ColumnKind kind;
  };
  std::vector<Expected> kinds;
};

class Table {
 public:
  enum class State { Inactive, Browse, Edit };

  Table(Connection& connection, TableDef def);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableDef& Definition() const { return def_; }

  // The master of a master link; set before Open. The link's key columns are this
  // table's leading index columns, compared with MasterFields of the master.
  void SetMasterSource(Table* master);
  // Rows a detail that follows its master has read for the master's key and the keys
  // after it, in this run (a measure of how far those reads go past what is served).
  std::int64_t RowsReadFollowing() const;

  // Checks the table, the index and every bound column (existence and kind) and
  // positions on the first visible record. Throws DatabaseError naming what is missing.
  void Open();
  void Close();
  bool Active() const;
  State GetState() const;

  void First();
  void Next();
  bool Eof() const;
  // Visible records (master link and filter respected), counted fresh.
  int RecordCount();

  void Edit();
  void Post();
  void Cancel();

  void SetFilter(std::string expression);
  const std::string& Filter() const;
  void SetFiltered(bool on);
  bool Filtered() const;

  // FindKey answers read ahead: a FindKey that must ask the database also asks, in the
  // same statement, for the values of FIELD in the records SOURCE's walk has read
  // ahead, and keeps those answers like its own (served while nothing can have changed
  // this table). For an integer first index column; a customer looked up for each of
  // the orders a walk goes through. REQUIRES: SOURCE outlives this table.
  void SetFindAheadSource(Table* source, std::string field);

  // Seeks the record whose first index column equals KEY (given as text, converted to
  // the column's kind). Found: the cursor moves there and true is returned. Not found:
  // the cursor stays where it was and false is returned.
  bool FindKey(std::string_view key);

  // The values of FIELD in the records the walk has read ahead after the current one,
  // in walk order, as they were read: what Next will probably show, for reading the
  // records' details ahead. Not vouched for (the table may have changed since, and Next
  // then reads again); empty when nothing is read ahead or FIELD is not fetched.
  std::vector<Value> ReadAheadValues(std::string_view field) const;

  Field& FieldByName(std::string_view name);

  // Where a walk is: the current record's index key and row. GoAfter(&mark) shows the
  // first visible record after it, as Next would from there (GoAfter(nullptr): the
  // first record), and drops an edit unwritten: for a walk that does records again
  // after the database rolled back what it wrote for them. For a table without a
  // master link; GetBookmark REQUIRES a current record.
  struct Bookmark {
    std::vector<Value> keys;
    RowId row;
  };
  Bookmark GetBookmark();
  void GoAfter(const Bookmark* bookmark);

 private:
  friend class Field;
  void NotifyFieldChanged();  // Field writes call this; throws unless in edit state
  void SyncForFieldRead();    // Field reads call this: follow the master first
  bool Sync();                // throws unless open; true when it repositioned after a master move
  void ResolveEdit();         // a move while editing: post when modified, else cancel
  void MasterMoved();         // the master's record changed: settle edits down the chain
  void Moved();               // this table's record changed: tell the details
  // Shows the first visible record after the one whose key columns (from the linked
  // ones on) hold KEYS and whose row is AFTER: the keyset step of Next and GoAfter.
  void MoveAfter(const std::vector<Value>& keys, RowId after);
  void Want(size_t field);    // fetch this field's column from now on, and for the current record
  struct Impl;
  TableDef def_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::db
