// Table::Impl: the state of a table dataset, shared by the files that make it up.
//
// Private to the layer. Table.cpp is the cursor (navigation, Edit/Post/Cancel, Open
// and Close); TableSql.cpp composes the statements the cursor runs; TableKeptReads.cpp
// keeps rows already read (the first record, the rows a walk read ahead, a master's
// group, FindKey answers) and serves them while nothing can have changed the table.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/FilterExpression.h"
#include "db/RowId.h"
#include "db/Table.h"
#include "db/Statement.h"

namespace quorvane::db {

namespace table_detail {

std::string Joined(const std::vector<std::string>& v, std::string_view sep);

// Orders names without regard to ASCII letter case, so lookups need no folded copy.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
      const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// A value compared with a column of TYPE, converted to what that column stores, so a
// master's integer finds a detail's text key and a key typed as text finds a number.
// nullopt when the value cannot be such a column's value (it then matches nothing).
std::optional<Value> ForColumn(const Value& v, ColumnType type);

// The most records of one master a linked detail reads ahead in one statement. A
// master's details are a handful of rows; a longer group goes on with keyset steps.
constexpr size_t kGroupRows = 64;

// The most records a walk's keyset step reads ahead; on a server, where each read is a
// round trip and a group of the walk takes up to a second of records, more.
constexpr size_t kWalkAhead = 64;
constexpr size_t kWalkAheadOnServer = 256;

// The most keys whose FindKey result a table keeps (see foundKeys).
constexpr size_t kFoundKeys = 16384;

// The most keys one FindKey asks for, its own and those read ahead (see
// SetFindAheadSource), and the most rows that read returns (keys may repeat).
// On a server, four times as many.
constexpr size_t kFindAheadKeys = 32;
constexpr size_t kFindAheadRows = 256;
constexpr size_t kFindAheadKeysOnServer = 128;
constexpr size_t kFindAheadRowsOnServer = 1024;

// The most records a detail that follows its master reads in one statement: the
// records of the master's key and of the keys after it. Inside a snapshot group that
// counts its units a read asks for fewer (see FollowReadRows), never below
// kFollowRowsLeast.
constexpr size_t kFollowRows = 256;
constexpr size_t kFollowRowsLeast = 8;
// On a server, where a group of the walk takes up to a second of records, more.
constexpr size_t kFollowRowsOnServer = 1024;

// Remembered FieldByName lookups, by where the asked name's characters are: the
// passes ask with the same literal names for every record.
constexpr size_t kNameCacheSlots = 64;

}  // namespace table_detail

struct Table::Impl {
  explicit Impl(Connection& c) : conn(c) {}

  Connection& conn;
  Table* master = nullptr;
  std::vector<Table*> details;
  State state = State::Inactive;

  std::string filterText;
  std::optional<FilterExpression> filter;
  bool filtered = false;

  // Bound fields. The objects live as long as the table, so references to them stay
  // good across Close and Open; Open gives each its column's type.
  std::vector<std::unique_ptr<Field>> fields;
  std::map<std::string, size_t, table_detail::NameLess> byName;  // name, any letter case -> index in fields
  std::vector<ColumnType> columnTypes;   // per field, of the open table
  // Columns are fetched only for the fields somebody asked for (FieldByName, the key
  // and the master link): the datasets bind wide rows of which a walk reads a few
  // columns, and decoding and copying the rest cost more than the seeks themselves.
  std::vector<char> wanted;              // per field: fetched with each row
  std::vector<char> hasColumn;           // per field: a column of the open table
  std::vector<size_t> selectedFields;    // the fetched fields, in select-list order

  std::string tableSql;                  // quoted table name
  std::string rowSql;                    // the row identity, as the backend names it
  Dialect dialect;                       // the backend's words, taken at Open
  std::vector<std::string> keyColumns;   // the index columns, as stored
  std::vector<size_t> keyFields;         // field index of each key column
  std::vector<bool> keyBytewise;         // per key column: ColumnInfo::bytewiseText
  size_t linked = 0;                     // leading key columns tied to the master

  // Statement pieces, rebuilt when the filter changes.
  std::string selectSql;  // "SELECT <row identity>, ... FROM t WHERE "
  std::string whereSql;
  std::string orderSql;
  std::string stepOrderSql;  // orderSql for the keyset step without nulls (see ComposeOrder)
  std::vector<Value> filterParams;
  int firstFreeParam = 1;

  std::unique_ptr<Statement> first, count, find, reload, group;

  // How far the reads ahead go (kWalkAhead, kFindAheadKeys, kFindAheadRows, kFollowRows
  // or their server's counterparts), set at Open from the backend.
  size_t walkAhead = table_detail::kWalkAhead;
  size_t findAheadKeys = table_detail::kFindAheadKeys;
  size_t findAheadRows = table_detail::kFindAheadRows;
  size_t followRows = table_detail::kFollowRows;  // or kFollowRowsOnServer

  // A linked detail reads the records of its master's key in one statement at First
  // and serves Next from them while the connection's ReadStamp for the table stays
  // the same (nothing can have changed the table). Anything else sends Next back to
  // the keyset step, which sees every change.
  // The group's rows are kept like the other kept reads below (groupRows, declared
  // with them).
  bool groupComplete = false;  // the group holds every record of the key
  std::map<std::vector<bool>, std::unique_ptr<Statement>> next;  // by null pattern
  std::map<std::vector<size_t>, std::unique_ptr<Statement>> updates;

  // Reads kept while the connection's ReadStamp for the table stays the same (nothing
  // can have changed the table): the first record of a table with no master link (a
  // settings table read for every order), and the records after the current one that
  // the keyset step of a walk read ahead. Rows hold the fetched fields' values,
  // selectedFields.size() per record.
  std::string storedName;  // the table's name as stored, for ReadStamp
  bool storedTemporary = false;  // and whether it is a temporary table
  struct KeptRows {
    Connection::ReadStamp stamp;
    std::vector<RowId> rowIds;
    std::vector<Value> values;
    size_t next = 0;  // the next record to show
  };
  std::optional<KeptRows> firstKept, ahead, groupRows;

  // A detail linked by one number column follows a master that moves forward in key
  // order (the walk of the orders) without a statement per master: one statement
  // reads the records of the master's key and the keys after it ("key >= ?", in index
  // order), and the masters that come next take their records from them while the
  // ReadStamp shows the table unwritten. keys[i] is the key of record i; every record
  // of a key below `last` is there, and of every key at all when `complete`.
  struct Following {
    KeptRows rows;
    std::vector<double> keys;
    double first = 0, last = 0;
    bool complete = false;
  };
  std::optional<Following> following;
  // What the following reads served in this run: the masters (each key once in a row),
  // their records, the most records of one master; and the rows the reads returned.
  std::int64_t followMasters = 0, followRowsServed = 0, followRowsRead = 0;
  size_t followMostOfOneMaster = 0;
  std::optional<double> followLastKey;

  // FindKey results of a table without a master, by key as given: the record found
  // (none: not found), kept while the ReadStamp stays the same (a customer looked up
  // for each of its orders).
  std::optional<Connection::ReadStamp> foundStamp;
  std::unordered_map<std::string, KeptRows> foundKeys;
  // Where FindKey takes the keys it reads ahead (SetFindAheadSource), and its statement.
  Table* findAheadSource = nullptr;
  std::string findAheadField;
  std::unique_ptr<Statement> findAhead;
  std::string followWhereSql;  // whereSql with "key >= ?1" for "key = ?1"; "" when a
                               // detail cannot follow
  std::string followOrderSql;  // orderSql for it: the key, which is never null there,
                               // in the order its index has on every backend
  std::unique_ptr<Statement> followStatement;

  bool eof = true;
  RowId row;                          // the current record
  // What the current record was read under, where other programs can commit beside
  // the run (Dialect::oneWriterExcludesAll false): Edit reads it again when the stamp
  // has changed since, so that a snapshot group writes only rows it read itself.
  std::optional<Connection::ReadStamp> rowStamp;
  std::uint64_t moves = 0;            // changes of the current record
  std::uint64_t masterMovesSeen = ~0ULL;

  size_t FieldIndex(std::string_view name) const;
  // Where FIELD is in a fetched record (selectedFields), or selectedFields.size() when
  // it is not fetched.
  size_t SelectedAt(size_t field) const {
    return static_cast<size_t>(std::find(selectedFields.begin(), selectedFields.end(), field) - selectedFields.begin());
  }

  // FieldIndex through the remembered lookups. A slot is only a hint: the name is
  // compared with the field's own, so a reused buffer holding another name misses.
  struct NameSlot {
    const char* data = nullptr;
    size_t index = 0;
  };
  std::array<NameSlot, table_detail::kNameCacheSlots> nameCache{};

  size_t FieldIndexRemembered(std::string_view name);

  Field& EnsureField(Table* owner, const std::string& name);

  void ResetStatements();

  void LoadRow(const Statement& st);

  // "SELECT <row identity>, <fetched columns> FROM t WHERE ", for the fields wanted now.
  void ComposeSelect();

  // The WHERE text (master link and filter) and followWhereSql, for DEF.
  void ComposeWhere(const TableDef& def);
  // orderSql: the index order, then the row identity.
  void ComposeOrder();
  // The keyset step's statement for the pattern of null key columns NULLS.
  std::string KeysetStepSql(const std::vector<bool>& nulls) const;

  // The current record's key values, from the columns after the linked ones.
  std::vector<Value> CurrentKeys() const;
  // Shows the first visible record after the one whose key columns (from `linked` on)
  // hold KEYS and whose row is AFTER, and reads the records after it ahead.
  void StepAfter(const TableDef& def, const std::vector<Value>& keys, RowId after);

  // Post's statement for the fields CHANGED (bound ?1.., then the row).
  std::string UpdateSql(const std::vector<size_t>& changed) const;
  // RecordCount's statement.
  std::string CountSql() const;
  // FindKey's statement: the first record whose first key column equals ?firstFreeParam.
  std::string FindSql() const;
  // The records whose first key column is one of findAheadKeys parameters (bound from
  // firstFreeParam on), in index order, at most findAheadRows.
  std::string FindAheadSql() const;
  // The current record again (the row bound as ?1), for Cancel.
  std::string ReloadSql() const;
  // One field's column of the row bound as ?1, for a field asked for late.
  std::string ColumnOfRowSql(size_t field) const;

  // The statements that fetch rows; they change with the fetched columns.
  void ResetRowStatements();

  Connection::ReadStamp Stamp() { return conn.StampFor(storedName, storedTemporary); }
  bool StillStamped(const Connection::ReadStamp& was) { return Stamp() == was; }
  bool StillKept(const std::optional<KeptRows>& kept) { return kept && StillStamped(kept->stamp); }

  // Shows record I of KEPT (none there: Eof). Like every load of the current record it
  // drops what the walk read ahead; a walk taking its next record puts it back.
  void LoadKept(const KeptRows& kept, size_t i);

  // Steps ST up to LIMIT rows into kept rows stamped STAMP.
  KeptRows ReadKept(Statement& st, const Connection::ReadStamp& stamp, size_t limit);

  void DropGroup() { groupRows.reset(); }

  // Makes ROWS the group and shows its first record (none: Eof). COMPLETE: they are
  // every record of the key.
  void ShowGroup(KeptRows rows, bool complete);

  // The master's key as the number the link compares, when this detail can follow.
  std::optional<double> FollowKey(const TableDef& def);

  // Shows the records of KEY from `following` as the group (see ReadGroup); false
  // when they are not all there or the table may have been written since.
  bool GroupFromFollowing(double key);

  // Reads the records of KEY and the keys after it into `following`; false when they
  // cannot serve (a key that is not a number, or one key filling the whole read).
  bool ReadFollowing(const TableDef& def, double key);

  // The rows a following read asks for: followRows, or inside a guarded unit of a
  // group that counts its units about the records of the masters the group can still
  // take (at the records per master served so far), since what a read takes past the
  // group's commit is read again in the next group. At least the most records one
  // master had, plus one, so that the master's own records fit.
  size_t FollowReadRows() const;

  // FindKey's answer for KEY, read with those for the keys the find-ahead source's walk
  // has read ahead, which are kept in foundKeys under STAMP. nullopt when it cannot
  // read ahead (no source or nothing ahead, a key column that is not an integer):
  // FindKey then reads KEY alone.
  std::optional<KeptRows> ReadFoundAhead(const TableDef& def, const Value& key, const Connection::ReadStamp& stamp);

  // Reads the records of the master's key, at most kGroupRows, and shows the first.
  void ReadGroup(const TableDef& def);

  void ReadExactGroup(const TableDef& def);

  // Shows the group's next record and counts it shown. Each is shown once, so its
  // values are moved out, not copied.
  void LoadGrouped();

  // Next from the group read ahead: true when it served the move.
  bool NextGrouped();

  // Binds the master's current values (?1..) and the filter's literals.
  void BindCommon(const TableDef& def, Statement& st);

  Statement& Prepared(std::unique_ptr<Statement>& slot, const std::string& sql);

  void LoadEmpty();

  // Steps ST once: its row becomes the current record, or there is none (Eof).
  void LoadFirstRowOf(Statement& st);
  // Reads the current record again as the database has it now (none left: Eof).
  void ReloadCurrent();
};

}  // namespace quorvane::db
