#include "db/ChangeCellLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>
#include <system_error>
#include <tuple>

#include <unistd.h>

#include "db/DatabaseError.h"

namespace quorvane::db {

bool operator==(const CellValue& a, const CellValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CellValue::Kind::Null: return true;
    case CellValue::Kind::Integer: return a.integer == b.integer;
    case CellValue::Kind::Real: return a.real == b.real;
    default: return a.bytes == b.bytes;
  }
}

namespace {

// A cell is encoded as: table (u32), column (u32), row (i64), run (i64), the number of
// key values (u8), the key values, the value before and the value after. A value is
// its kind (u8) and then 8 bytes for a number, or a u32 length and the bytes for a
// text or a blob. Numbers are in the machine's order: the file never leaves the run.
template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutValue(std::string& out, const CellValue& v) {
  Put(out, static_cast<std::uint8_t>(v.kind));
  switch (v.kind) {
    case CellValue::Kind::Null: return;
    case CellValue::Kind::Integer: Put(out, v.integer); return;
    case CellValue::Kind::Real: Put(out, v.real); return;
    default:
      Put(out, static_cast<std::uint32_t>(v.bytes.size()));
      out.append(v.bytes);
  }
}

void PutCell(std::string& out, std::uint32_t table, std::int64_t row, std::uint32_t column, std::int64_t run,
             std::span<const CellValue> key, const CellValue& before, const CellValue& after) {
  Put(out, table);
  Put(out, column);
  Put(out, row);
  Put(out, run);
  Put(out, static_cast<std::uint8_t>(key.size()));
  for (const CellValue& k : key) PutValue(out, k);
  PutValue(out, before);
  PutValue(out, after);
}

template <typename T>
T Get(const char*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

CellValue GetValue(const char*& p) {
  CellValue v;
  v.kind = static_cast<CellValue::Kind>(Get<std::uint8_t>(p));
  switch (v.kind) {
    case CellValue::Kind::Null: break;
    case CellValue::Kind::Integer: v.integer = Get<std::int64_t>(p); break;
    case CellValue::Kind::Real: v.real = Get<double>(p); break;
    default: {
      const auto n = Get<std::uint32_t>(p);
      v.bytes = std::string_view(p, n);
      p += n;
    }
  }
  return v;
}

// Decodes the place of the cell at P (table, column and row) and moves P past it.
void GetPlace(const char*& p, ChangeCellLog::Cell& cell) {
  cell.table = Get<std::uint32_t>(p);
  cell.column = Get<std::uint32_t>(p);
  cell.row = Get<std::int64_t>(p);
}

// Decodes the cell at P: all of it, or (KEY_AND_BEFORE false) only what the last change
// of a cell gives, the run and the value after.
void GetCell(const char* p, ChangeCellLog::Cell& cell, bool keyAndBefore) {
  GetPlace(p, cell);
  cell.run = Get<std::int64_t>(p);
  const auto keys = Get<std::uint8_t>(p);
  if (keyAndBefore) cell.key.clear();
  for (int k = 0; k < keys; ++k) {
    const CellValue v = GetValue(p);
    if (keyAndBefore) cell.key.push_back(v);
  }
  const CellValue before = GetValue(p);
  if (keyAndBefore) cell.before = before;
  cell.after = GetValue(p);
}

[[noreturn]] void SpillError(const std::string& path, const char* what) {
  throw DatabaseError(std::string("change list: cannot ") + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

// Where a cell's encoding begins in the buffer, with its place in the fold order. The
// offset grows with every Add, so it also orders the changes of one cell in time.
struct ChangeCellLog::Entry {
  std::uint32_t table;
  std::uint32_t column;
  std::int64_t row;
  std::uint64_t offset;

  auto Order() const { return std::tie(table, row, column, offset); }
};

// Reads one sorted run back from the spill file, a cell at a time. All readers share
// the file's descriptor (reading at their own offsets), so that any number of runs
// merges at once; each reads ahead BUFFER_SIZE bytes.
class ChangeCellLog::RunReader {
 public:
  RunReader(int fd, const std::string& path, off_t begin, off_t end, std::size_t index, std::size_t bufferSize)
      : fd_(fd), path_(path), next_(begin), end_(end), index_(index), buffer_(bufferSize, '\0') {}

  // Reads the next cell (cell() then gives its table, row and column, record() the
  // whole of it); false at the end of the run.
  bool Next() {
    if (next_ == end_ && at_ == filled_) return false;
    std::uint32_t size = 0;
    Read(&size, sizeof size);
    record_.resize(size);
    Read(record_.data(), size);
    // The merge orders by the cell's place alone and decodes the records it keeps.
    const char* p = record_.data();
    GetPlace(p, cell_);
    return true;
  }

  const ChangeCellLog::Cell& cell() const { return cell_; }
  const std::string& record() const { return record_; }
  auto Order() const { return std::tie(cell_.table, cell_.row, cell_.column, index_); }

 private:
  void Read(void* to, std::size_t n) {
    auto* out = static_cast<char*>(to);
    while (n > 0) {
      if (at_ == filled_) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end_ - next_, static_cast<off_t>(buffer_.size())));
        const ssize_t got = want ? ::pread(fd_, buffer_.data(), want, next_) : 0;
        if (got <= 0) SpillError(path_, "read");
        next_ += got;
        at_ = 0;
        filled_ = static_cast<std::size_t>(got);
      }
      const std::size_t take = std::min(n, filled_ - at_);
      std::memcpy(out, buffer_.data() + at_, take);
      at_ += take;
      out += take;
      n -= take;
    }
  }

  int fd_;
  const std::string& path_;
  off_t next_, end_;  // what is left of the run in the file
  std::size_t index_;
  std::string buffer_;
  std::size_t at_ = 0, filled_ = 0;
  std::string record_;
  ChangeCellLog::Cell cell_;
};

ChangeCellLog::ChangeCellLog(std::string spillPath, std::size_t memoryBudget)
    : spillPath_(std::move(spillPath)),
      memoryBudget_(memoryBudget),
      // Two batches, one filling while the other is spilled, with half the budget
      // each: a third of that for the entries (a cell's encoding is about twice an
      // entry), reserved at once so that growing never holds two copies.
      entryLimit_(std::max<std::size_t>(memoryBudget / 2 / 3 / sizeof(Entry), 1)),
      bufferLimit_(memoryBudget / 2 - std::min(memoryBudget / 2, entryLimit_ * sizeof(Entry))) {
  for (Batch* batch : {&filling_, &spilling_}) {
    batch->entries.reserve(entryLimit_);
    batch->buffer.reserve(bufferLimit_);
  }
}

ChangeCellLog::~ChangeCellLog() {
  if (spilled_.valid()) spilled_.wait();
  if (spill_) {
    std::fclose(spill_);
    std::remove(spillPath_.c_str());
  }
}

void ChangeCellLog::Add(std::uint32_t table, std::int64_t row, std::uint32_t column, std::int64_t run,
                        std::span<const CellValue> key, const CellValue& before, const CellValue& after) {
  filling_.entries.push_back(Entry{table, column, row, filling_.buffer.size()});
  PutCell(filling_.buffer, table, row, column, run, key, before, after);
  if (filling_.entries.size() >= entryLimit_ || filling_.buffer.size() >= bufferLimit_) StartSpill();
}

void ChangeCellLog::StartSpill() {
  WaitForSpill();
  // The file is made here, so that a failure to create it shows at once.
  if (!spill_) {
    spill_ = std::fopen(spillPath_.c_str(), "w+b");
    if (!spill_) SpillError(spillPath_, "create");
  }
  std::swap(filling_, spilling_);
  try {
    spilled_ = std::async(std::launch::async, [this] { SpillRun(spilling_); });
  } catch (const std::system_error&) {
    SpillRun(spilling_);  // no thread to be had: spill here
  }
}

void ChangeCellLog::WaitForSpill() {
  if (spilled_.valid()) spilled_.get();
}

// The batch's cells in fold order, one visit per cell: key and value before from its
// first change, run and value after from its last. The batch is empty afterwards (and
// keeps its memory).
void ChangeCellLog::SortedFold(Batch& batch, const std::function<void(const Cell&)>& visit) {
  std::vector<Entry>& entries = batch.entries;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Order() < b.Order(); });
  Cell cell;
  for (size_t i = 0; i < entries.size();) {
    size_t last = i;
    while (last + 1 < entries.size() && entries[last + 1].table == entries[i].table &&
           entries[last + 1].row == entries[i].row && entries[last + 1].column == entries[i].column)
      ++last;
    GetCell(batch.buffer.data() + entries[i].offset, cell, true);
    if (last != i) GetCell(batch.buffer.data() + entries[last].offset, cell, false);
    visit(cell);
    i = last + 1;
  }
  entries.clear();
  batch.buffer.clear();
}

void ChangeCellLog::Write(const void* data, std::size_t size) {
  if (std::fwrite(data, 1, size, spill_) != size) SpillError(spillPath_, "write");
}

void ChangeCellLog::SpillRun(Batch& batch) {
  const off_t begin = ::ftello(spill_);
  std::string chunk;
  SortedFold(batch, [&](const Cell& c) {
    const std::size_t at = chunk.size();
    Put(chunk, std::uint32_t{0});
    PutCell(chunk, c.table, c.row, c.column, c.run, c.key, c.before, c.after);
    const auto size = static_cast<std::uint32_t>(chunk.size() - at - sizeof(std::uint32_t));
    std::memcpy(chunk.data() + at, &size, sizeof size);
    if (chunk.size() >= (1u << 20)) {
      Write(chunk.data(), chunk.size());
      chunk.clear();
    }
  });
  Write(chunk.data(), chunk.size());
  if (std::fflush(spill_) != 0) SpillError(spillPath_, "write");
  runs_.emplace_back(begin, ::ftello(spill_));
}

void ChangeCellLog::Fold(const std::function<void(const Cell&)>& visit) {
  WaitForSpill();
  if (runs_.empty()) {
    SortedFold(filling_, visit);
    return;
  }
  if (!filling_.entries.empty()) SpillRun(filling_);
  // The batches' memory goes to the merge's read-ahead.
  filling_ = Batch{};
  spilling_ = Batch{};

  // The read-ahead of all runs together stays within the budget (with a floor that
  // keeps each read worth a system call).
  const std::size_t bufferSize = std::clamp<std::size_t>(memoryBudget_ / runs_.size(), 4096, 1 << 20);
  std::vector<std::unique_ptr<RunReader>> readers;
  for (const auto& [begin, end] : runs_)
    readers.push_back(std::make_unique<RunReader>(::fileno(spill_), spillPath_, begin, end, readers.size(), bufferSize));
  runs_.clear();
  auto later = [](const RunReader* a, const RunReader* b) { return a->Order() > b->Order(); };
  std::priority_queue<RunReader*, std::vector<RunReader*>, decltype(later)> next(later);
  for (auto& r : readers)
    if (r->Next()) next.push(r.get());

  // A cell found in several runs: the key and value before come from the earliest, the
  // run and value after from the latest (the queue gives them in that order).
  std::string first, last;
  Cell cell;
  while (!next.empty()) {
    RunReader* r = next.top();
    next.pop();
    first = r->record();
    last.clear();
    const auto same = [table = r->cell().table, row = r->cell().row, column = r->cell().column](const Cell& c) {
      return c.table == table && c.row == row && c.column == column;
    };
    if (r->Next()) next.push(r);
    while (!next.empty()) {
      RunReader* s = next.top();
      if (!same(s->cell())) break;
      next.pop();
      last = s->record();
      if (s->Next()) next.push(s);
    }
    GetCell(first.data(), cell, true);
    if (!last.empty()) GetCell(last.data(), cell, false);
    visit(cell);
  }
}

}  // namespace quorvane::db
