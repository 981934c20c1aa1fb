// ChangeCellLog: every change of a cell during a run, appended as it happens and folded
// at the end into one entry per cell: the value before its first change, the value
// after its last, and the run (statement) that made the last.
//
// Appending is a copy into a buffer, with no lookup: a run changes millions of cells,
// many of them more than once, and a keyed store updated per change costs more than
// the run's own writes. When the buffer passes its share of the budget it is handed to
// a thread of its own, which sorts, folds and writes it to the spill file as one
// sorted run while a second buffer takes the next changes (so the run goes on with
// the spill on another processor); Fold merges the runs (earlier runs first for the
// same cell) and the last buffer's cells. Memory stays within about the budget
// whatever the size of the run. The spill file is created on the first spill and
// removed with the log. One thread uses a log; its spills are its own business.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvane::db {

// A value as the database holds it. BYTES (text or blob) is a view: into the caller's
// value while it is handed to Add, into the log's storage while a cell is visited.
struct CellValue {
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;

  // Same kind and same value: an integer 5 and a real 5.0 differ, as they do in the
  // database.
  friend bool operator==(const CellValue& a, const CellValue& b);
};

class ChangeCellLog {
 public:
  struct Cell {
    std::uint32_t table = 0;
    std::int64_t row = 0;
    std::uint32_t column = 0;
    std::int64_t run = 0;             // the run of the last change
    std::vector<CellValue> key;       // the row's key as at the first change
    CellValue before;                 // before the first change
    CellValue after;                  // after the last change
  };

  // SPILL_PATH: the file sorted runs go to once a buffer passes its half of
  // MEMORY_BUDGET bytes.
  explicit ChangeCellLog(std::string spillPath, std::size_t memoryBudget = 16u << 20);
  ~ChangeCellLog();
  ChangeCellLog(const ChangeCellLog&) = delete;
  ChangeCellLog& operator=(const ChangeCellLog&) = delete;

  // One change of a cell, in the order the changes happen. Throws DatabaseError when
  // the spill file cannot be created or a spill before could not write it.
  void Add(std::uint32_t table, std::int64_t row, std::uint32_t column, std::int64_t run,
           std::span<const CellValue> key, const CellValue& before, const CellValue& after);

  // Calls VISIT once per changed cell, in order of table, row and column; the cell's
  // views are valid during the call only. The log is empty afterwards. Throws
  // DatabaseError when the spill file cannot be read.
  void Fold(const std::function<void(const Cell&)>& visit);

 private:
  struct Entry;
  class RunReader;
  // Cells in the order of Add: their encodings, one entry each.
  struct Batch {
    std::string buffer;
    std::vector<Entry> entries;
  };

  // Hands the filling batch to a spill on a thread of its own, once the spill before
  // is done.
  void StartSpill();
  // The spill under way, if any, done; throws its error.
  void WaitForSpill();
  void SpillRun(Batch& batch);
  static void SortedFold(Batch& batch, const std::function<void(const Cell&)>& visit);
  void Write(const void* data, std::size_t size);

  std::string spillPath_;
  std::size_t memoryBudget_;
  std::size_t entryLimit_, bufferLimit_;  // a batch's parts of the budget, kept allocated
  Batch filling_;                  // where Add appends
  Batch spilling_;                 // what the spill under way writes
  std::future<void> spilled_;      // that spill
  std::FILE* spill_ = nullptr;
  std::vector<std::pair<off_t, off_t>> runs_;  // [begin, end) offsets in the spill file
};

}  // namespace quorvane::db
