/*
 * Fills a new SQLite database with seeded sample rows for the tables of the conventions, then
 * builds its indexes. CreateSampleDatabase claims the file, creates the tables inside one
 * transaction and lets Generator write every row through one prepared-INSERT Writer per table. It
 * can then pad text, builds the indexes and commits; on any failure it closes and removes the
 * files. Generator takes every value from one splitmix64 stream in a fixed order: reference data,
 * then each order with all its dependent rows, then purchase orders, then per-plant raw stock.
 * Later rows point into the raws_ and customers_ lists built at the start, and orderFilm_ ties
 * each order to its film for purchasing.
 */
#include "tools/SampleData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/DatabaseError.h"
#include "db/Value.h"
#include "db/Database.h"
#include "db/DatabaseFactory.h"
#include "tools/NewDatabase.h"
#include "db/SchemaText.h"
#include "tools/PaddedText.h"

namespace quorvane::tools {

namespace {

using db::Date;
using db::Value;

// Roll numbers with a meaning of their own: 99999 marks a step of an order finished;
// the others are placeholders that the production counts leave out.
constexpr int kRollFinished = 99999;
// Every placeholder roll number that WriteRolls draws comes from this list.
constexpr std::array<int, 4> kPlaceholderRolls = {0, 11111, 22222, 55555};

// Orders, customers, bills of lading, invoices and purchase orders are numbered consecutively from
// these starts, so numbers never repeat within one sample.
constexpr int kFirstOrder = 100001;
constexpr int kFirstCustomer = 1001;
constexpr int kFirstBol = 50001;
constexpr int kFirstInvoice = 300001;
constexpr int kFirstPo = 7001;
constexpr int kNoSuchCustomer = 999999;  // the code of orders whose customer was deleted

// These ratios size the reference lists from the order count, each with a floor. 2000 orders give
// max(20, 100) = 100 customers, max(30, 4) = 30 raw materials and max(10, 200) = 200 purchase
// orders.
constexpr int kOrdersPerCustomer = 20;
constexpr int kMinCustomers = 20;
constexpr int kOrdersPerRawMaterial = 500;
constexpr int kMinRawMaterials = 30;
constexpr int kOrdersPerPurchaseOrder = 10;
constexpr int kMinPurchaseOrders = 10;
// Production rolls per order (uniform, mean 17) and stock rolls (mean 3): about 20.
constexpr int kProductionRollsMin = 8;
// Int includes both ends, so 8..26 averages 17 and stock rolls 0..6 average 3.
constexpr int kProductionRollsMax = 26;
constexpr int kStockRollsMax = 6;
// The data's history: two years back from the base date, a few older orders.
constexpr int kHistoryDays = 730;
// System.RawStart and System.Stockstart are dated these many days before the base date.
constexpr int kRawStartDaysBack = 730;
constexpr int kStockStartDaysBack = 400;

// splitmix64: small, fast, and its output is fixed by its definition on every platform.
class Rng {
 public:
  // The state starts at the seed itself, so a given seed always yields the same sequence.
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [lo, hi], both included.
  int Int(int lo, int hi) {
    // Requires hi >= lo. Int(6, 60) takes Next() % 55 and adds 6.
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // In [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Real(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  bool Chance(double p) { return Unit() < p; }
  // An index into WEIGHTS, drawn in proportion to the weights.
  std::size_t Weighted(std::initializer_list<double> weights) {
    // Walks the weights, subtracting each from x until x falls below one. With {15, 50, 35} and
    // Unit 0.6, x is 60; passing 15 leaves 45, which is below 50, so index 1 is returned. A zero
    // weight can never stop the walk. The final return catches rounding that leaves x at the
    // total.
    double total = 0;
    for (double w : weights) total += w;
    double x = Unit() * total;
    std::size_t i = 0;
    for (double w : weights) {
      if (x < w) return i;
      x -= w;
      ++i;
    }
    return weights.size() - 1;
  }
  template <typename C>
  const auto& Pick(const C& items) {
    // The container must not be empty; the choice is by modulo over its size.
    return items[Next() % items.size()];
  }

 private:
  std::uint64_t state_;
};

// Rounding to 2, 4, 1 and 0 decimals with std::round, half away from zero. Cents(12.3456) gives
// 12.35.
double Cents(double x) { return std::round(x * 100.0) / 100.0; }
double Mills(double x) { return std::round(x * 10000.0) / 10000.0; }
double Tenths(double x) { return std::round(x * 10.0) / 10.0; }
double Whole(double x) { return std::round(x); }

Value DateValue(Date d) { return Value(d.ToIso()); }
Value TimeValue(int seconds) {
  // Folds any second count into one day, negative counts included. 90000 gives 3600, written
  // "01:00:00"; -60 gives 86340, written "23:59:00".
  seconds = ((seconds % 86400) + 86400) % 86400;
  return Value(fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60));
}

// A logical as real data holds it: null, false or true.
Value Flag(Rng& r, double pTrue, double pNull) {
  // One draw decides all three outcomes. With pTrue 0.06 and pNull 0.12, a draw of 0.10 gives
  // null, 0.15 gives true and 0.5 gives false.
  const double x = r.Unit();
  if (x < pNull) return Value();
  return Value(x < pNull + pTrue);
}

// v is built as an argument before the call, so its draws always happen even when null is
// returned, and the null chance is drawn after them.
Value OrNull(Rng& r, double pNull, Value v) { return r.Chance(pNull) ? Value() : std::move(v); }

// One prepared INSERT over a fixed column list; the values come in that order.
class Writer {
 public:
  Writer(db::Database& database, std::string table, std::vector<std::string> columns)
      : table_(std::move(table)), width_(columns.size()) {
    const db::Dialect& dialect = database.GetDialect();
    std::string names, params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", \"" : "\"") + columns[i] + "\"";
      params += (i ? ", " : "") + dialect.Parameter(static_cast<int>(i + 1));
    }
    statement_ = database.Prepare("INSERT INTO \"" + table_ + "\" (" + names + ") VALUES (" + params + ")");
  }

  void Add(std::initializer_list<Value> values) {
    // A row of the wrong width throws before anything is bound, naming the table and both counts.
    if (values.size() != width_)
      throw db::DatabaseError(fmt::format("sample data: {} values for {} columns of {}",
                                          values.size(), width_, table_));
    // Reset comes first so the statement that ran for the previous row can be bound and run again.
    statement_->Reset();
    int i = 1;
    for (const Value& v : values) statement_->Bind(i++, v);
    statement_->Run();
    // The count rises only after Run returns, so it counts inserted rows.
    ++count_;
  }

  const std::string& Table() const { return table_; }
  std::int64_t Count() const { return count_; }

 private:
  std::string table_;
  std::size_t width_;
  std::unique_ptr<db::Statement> statement_;
  std::int64_t count_ = 0;
};

struct Plant {
  const char* code;
  int id;
  const char* name;
};
// The codes are what every Plant column receives; the ids go into Plant.ID and RawPlant.Id.
constexpr std::array<Plant, 3> kPlants = {{{"NJ", 1, "Newark"}, {"TX", 2, "Dallas"}, {"GA", 3, "Atlanta"}}};

const std::vector<std::string> kFilms = {"LLDPE", "LDPE", "HDPE", "BOPP", "PET", "CPP", "MDPE", "METPET"};
const std::vector<std::string> kGauges = {"0.5", "0.75", "1.0", "1.25", "1.5", "2.0", "2.5", "3.0", "4.0"};
const std::vector<std::string> kColours = {"CLR", "WHT", "BLK", "AMB", "BLU"};
const std::vector<std::string> kNameWords = {"Atlas", "Harbor", "Summit", "Pioneer", "Golden", "Keystone",
                                             "Liberty", "Valley", "Coastal", "Granite", "Prairie", "Metro"};
const std::vector<std::string> kTrades = {"Foods", "Bakery", "Farms", "Supply", "Packaging", "Produce",
                                          "Distributors", "Industries", "Brands", "Pharma"};
const std::vector<std::string> kSuffixes = {"Inc.", "LLC", "Co.", "Corp.", "Ltd."};
struct City {
  const char* city;
  const char* state;
};
const std::vector<City> kCities = {{"Newark", "NJ"},  {"Dallas", "TX"},   {"Atlanta", "GA"},
                                   {"Chicago", "IL"}, {"Columbus", "OH"}, {"Fresno", "CA"},
                                   {"Tampa", "FL"},   {"Reno", "NV"},     {"Albany", "NY"}};
const std::vector<std::string> kSalesmen = {"JIM", "ANA", "RAJ", "KIM", "LEO", "HOUSE"};
const std::vector<std::string> kTerms = {"NET 30", "NET 45", "NET 60", "2% 10 NET 30", "COD"};
const std::vector<std::string> kCarriers = {"UPS FREIGHT", "OLD DOMINION", "CUSTOMER P/U", "ESTES", "FEDEX LTL"};
const std::vector<std::string> kProducts = {"PRINTED BAG", "ROLLSTOCK", "POUCH", "SHEETING", "WICKET BAG",
                                            "LINER", "OVERWRAP", "LABEL FILM"};
const std::vector<std::string> kVendors = {"POLYCORP", "FILMTECH", "RESINCO", "NORTHFILM", "O'HARA PLASTICS"};

// The enumerator order matches the weight list in WriteOrder's draw, index for index.
enum class Process { Plain, Print, Reprint, Lam1, Lam2, Lam3, Slit, Crimp, Convert };

struct RawMaterial {
  std::string desc;
  std::string film;
};

struct CustomerInfo {
  int code;
  std::string name;
  const City* city;
  std::string zip;
};

class Generator {
 public:
  // Negative order counts become zero. r_ and the base date are seeded from options.seed by
  // different mixes, so the base date does not depend on how many draws a run makes.
  Generator(db::Database& database, const SampleOptions& options, const SampleProgress& progress)
      : db_(database),
        options_(options),
        progress_(progress),
        r_(options.seed * 0x2545F4914F6CDD1Dull + 0x1234567ull),
        base_(SampleBaseDate(options.seed)),
        orders_(std::max<std::int64_t>(options.orders, 0)) {}

  SampleSummary Run() {
    // Writers are opened first because every INSERT is prepared before any row exists, which needs
    // the tables already created. Reference data precedes orders, which pick from raws_ and
    // customers_. Purchase orders follow orders because they read orderFilm_. Rows are summed per
    // table name for the summary.
    OpenWriters();
    Report("reference data", 0, 1);
    WriteSystem();
    WritePlants();
    WriteFilmCosts();
    WriteRawMaterials();
    WriteCustomers();
    Report("reference data", 1, 1);
    WriteOrders();
    WritePurchaseOrders();
    WriteRawPlants();
    SampleSummary summary;
    summary.baseDate = base_;
    for (const auto& w : writers_) summary.rows[w->Table()] += w->Count();
    return summary;
  }

 private:
  Writer& Make(std::string table, std::vector<std::string> columns) {
    // writers_ owns each Writer through unique_ptr, so the raw pointers kept in members stay valid
    // as the vector grows.
    writers_.push_back(std::make_unique<Writer>(db_, std::move(table), std::move(columns)));
    return *writers_.back();
  }

  void OpenWriters() {
    // Each column list must match the values later passed to Add in count and order; Writer throws
    // on a count mismatch.
    system_ = &Make("System", {"Serial", "Company", "Stockstart", "RawStart", "CompanyName"});
    sysOptions_ = &Make("SysOptions", {"Plant", "MultiCurrency", "AutoClose"});
    plant_ = &Make("Plant", {"Plant", "ID", "Name"});
    filmCost_ = &Make("FilmCost", {"TypeFilm", "Cost"});
    raw_ = &Make("Raw", {"Desc", "Typefilm", "Gauge", "Csize", "Code", "Vendor", "Cost", "Lbs", "LbsOrders",
                         "LbsAvailable", "NeedOrder", "OnOrder", "MinStock", "MinStock2", "MinStock3",
                         "ToPurchase", "Inactive", "Stock", "Hold", "UseStock", "Comment"});
    customer_ = &Make("Customer",
                      {"Code", "Name", "Address", "City", "State", "Zip", "Phone1", "Contact", "Salesman", "Terms",
                       "Netdays", "CreditLimit", "Credithold", "Entered", "Stockstart", "Balance", "Current",
                       "Over30", "Over45", "Over60", "Over90", "Over120", "Opencr", "YtdDol", "YtdInv", "MtdDol",
                       "MtdInv", "YtdProf", "MtdProf", "Lsdate", "Lsamount", "Lpdate", "Lpamount", "Avepaydays",
                       "OpenOrders", "StockOrders", "Commperc", "Notes"});
    order_ = &Make("Order",
                   {"Order", "Code", "Name", "Address", "City", "State", "Zip", "Date", "Duedate", "Terms",
                    "Salesman", "CustOrder", "Itemno", "Desc", "Width", "Length", "Colors", "Printing",
                    "Slitting", "Converting", "Crimped", "Lipat", "Unit", "Across", "Quantity", "Shipped",
                    "Totproduct", "Billed", "Instock", "Instock2", "CommPaid", "Price", "Unitm", "TotalPrice",
                    "BagRoll", "AmtPerCart", "TypeofOrder", "HideOrder", "Plant", "RawDesc", "TypeFilm", "Total",
                    "FGauge", "Carrier", "Locked"});
    orderExt_ = &Make("OrderExt", {"Order", "Reprint", "Converting", "CustFilm1", "CustFilm2", "CustFilm3",
                                   "CustFilm4", "UseStock1", "UseStock2", "UseStock3", "UseStock4", "Extmachine",
                                   "OrderType", "Lbs", "Rolls", "Done"});
    ordLam_ = &Make("OrdLam", {"Order", "Sub", "Sub2", "Sub3", "Sub4", "Total", "Total2", "Total3", "Total4",
                               "Typefilm", "Typefilm2", "Typefilm3", "Gauge", "Vendor"});
    rolls_ = &Make("OrderRolls", {"Order", "Roll", "Type", "Lb", "Feet", "Imp", "Date", "Time", "Hold", "Category",
                                  "RawDesc", "Desc", "Plant", "LbsAvailable", "Cost", "Lock", "By", "Production"});
    schedule_ = &Make("OrSched",
                      {"Order", "ReleaseNo", "Date", "DueDate", "Qty", "Shipped", "Billed", "Closed"});
    blHead_ = &Make("BlHead", {"BOL", "DATE", "CODE", "NAME", "ORDER", "SHIPPED", "Company", "CARRIER", "CARTONS",
                               "WEIGHT", "SHIPDATE", "INVOICED", "FORSTOCK", "CITY", "STATE"});
    btran_ = &Make("Btran", {"BOL", "DATE", "ORDER", "ITEM", "DESC", "QUANTITY", "ReleaseNo", "ForStock",
                             "FromStock", "OutSourced", "UM", "CARTSIZE", "PO", "ITEMNO", "WEIGHT"});
    inHead_ = &Make("InHead", {"Invoice", "Date", "Bol", "Code", "Name", "Sub", "Freight", "Tax", "Total", "Paid",
                               "Balance", "Terms", "Salesman", "PO", "Shipdate", "Commpaid"});
    inTran_ = &Make("InTran", {"Invoice", "Item", "Order", "Desc", "Quantity", "Price", "Ext", "ReleaseNo",
                               "Date", "Um", "Po"});
    cash_ = &Make("Cash", {"Code", "Date", "Check", "Invoice", "Amount", "Total"});
    product_ = &Make("Product", {"Order", "Date", "Shift", "Machine", "Operator", "Total", "Cases", "Units",
                                 "TotalLb", "Lbscrap"});
    ordFinish_ = &Make("OrdFinish", {"Order", "Ref", "Cases", "PerUnit", "Total", "Desc", "ItemNo", "Date"});
    orderTrans_ = &Make("OrderTrans", {"OrderNo", "MaterialCode", "TransType", "InvType", "TagNumber", "Date",
                                       "RunLbs", "SetupWasteLbs"});
    poHead_ = &Make("PoHead", {"PO", "Date", "Vendor", "Order", "Plant", "Tag", "Canceled"});
    poTran_ = &Make("PoTran", {"PO", "Item", "ITEMNO", "Um", "Quantity", "Package", "Price"});
    ordRaw_ = &Make("OrdRaw", {"PO", "Item", "DESC", "RawDesc", "Order", "Date", "Ref", "Feet", "Lbs", "Imp",
                               "MSI", "Rolls"});
    rawPlant_ = &Make("RawPlant", {"Plant", "RawDesc", "InStock", "Designated", "OpenPo", "OnHold", "OpenOrders",
                                   "UseStock", "Available", "NeedPurchase", "Id"});
  }

  void Report(const std::string& stage, std::int64_t done, std::int64_t total) {
    // Progress is optional; an empty function is skipped.
    if (progress_) progress_(stage, done, total);
  }

  // DaysBack(0, 730) spans the base date back to two years earlier, both ends included.
  Date DaysBack(int lo, int hi) { return base_ - r_.Int(lo, hi); }

  const Plant& PickPlant() { return kPlants[r_.Next() % kPlants.size()]; }
  // The null chance is drawn first and a plant only when the result is not null.
  Value PlantCode(double pNull) { return r_.Chance(pNull) ? Value() : Value(PickPlant().code); }

  // ---- reference data -------------------------------------------------------------

  void WriteSystem() {
    system_->Add({Value(options_.serial), Value("01"), DateValue(base_ - kStockStartDaysBack),
                  DateValue(base_ - kRawStartDaysBack), Value("Quorvane Sample Films")});
    sysOptions_->Add({Value(true), Value(false), Value()});
  }

  void WritePlants() {
    for (const auto& p : kPlants) plant_->Add({Value(p.code), Value(p.id), Value(p.name)});
  }

  void WriteFilmCosts() {
    // One cost per film type, in kFilms order.
    for (const auto& film : kFilms) filmCost_->Add({Value(film), Value(Mills(r_.Real(0.85, 2.40)))});
  }

  void WriteRawMaterials() {
    const int count = static_cast<int>(std::max<std::int64_t>(kMinRawMaterials, orders_ / kOrdersPerRawMaterial));
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) {
      RawMaterial raw;
      // Draws repeat until the description is unused. Past 50 attempts the fallback adds "#" and
      // i, which no other format contains and which differs for each i, so the loop ends.
      for (int attempt = 0; raw.desc.empty() || seen.count(raw.desc); ++attempt) {
        raw.film = r_.Pick(kFilms);
        const std::string gauge = r_.Pick(kGauges);
        const std::string colour = r_.Pick(kColours);
        const int width = r_.Int(6, 60);
        // Some descriptions carry a single quote, as vendor blend names do.
        if (i % 23 == 7)
          raw.desc = fmt::format("{} O'DELL {} {}", gauge, colour, width);
        else
          raw.desc = fmt::format("{} {} {} {}", gauge, raw.film, colour, width);
        if (attempt > 50) raw.desc = fmt::format("{} {} #{}", gauge, raw.film, i);
      }
      seen.insert(raw.desc);
      // The gauge is parsed from the text before the first space. Both formats start with the
      // gauge, so "1.25 BOPP CLR 40" gives 1.25.
      raw_->Add({Value(raw.desc), Value(raw.film), Value(std::stod(std::string(raw.desc.substr(0, raw.desc.find(' '))))),
                 Value(r_.Int(6, 60)), Value(fmt::format("RM{:04}", i + 1)), Value(r_.Pick(kVendors)),
                 Value(Mills(r_.Real(0.8, 2.6))), OrNull(r_, 0.1, Value(Tenths(r_.Real(0, 40000)))),
                 OrNull(r_, 0.2, Value(Tenths(r_.Real(0, 8000)))), Value(),
                 OrNull(r_, 0.3, Value(r_.Int(0, 20000))), OrNull(r_, 0.2, Value(r_.Int(0, 15000))),
                 MinStock(), MinStock(), MinStock(), OrNull(r_, 0.3, Value(r_.Int(0, 10000))),
                 i % 12 == 5 ? Value(true) : Flag(r_, 0.06, 0.12), Value(), Value(), Value(), Value()});
      raws_.push_back(std::move(raw));
    }
  }

  Value MinStock() {
    // 15% null, 50% zero and 35% a multiple of 100 from 500 to 5000.
    switch (r_.Weighted({15, 50, 35})) {
      case 0: return Value();
      case 1: return Value(0);
      default: return Value(r_.Int(5, 50) * 100);
    }
  }

  void WriteCustomers() {
    const int count = static_cast<int>(std::max<std::int64_t>(kMinCustomers, orders_ / kOrdersPerCustomer));
    for (int i = 0; i < count; ++i) {
      CustomerInfo c;
      c.code = kFirstCustomer + i;
      // Draws are made one statement at a time: the order in which a call's arguments
      // are evaluated is up to the compiler, and the data must not depend on it.
      const std::string& word = r_.Pick(kNameWords);
      const std::string& trade = r_.Pick(kTrades);
      c.name = fmt::format("{} {} {}", word, trade, r_.Pick(kSuffixes));
      const int houseNumber = r_.Int(1, 9999);
      const std::string street = fmt::format("{} {} St", houseNumber, r_.Pick(kNameWords));
      const int area = r_.Int(201, 989);
      const std::string phone = fmt::format("({:03}) 555-{:04}", area, r_.Int(0, 9999));
      c.city = &r_.Pick(kCities);
      c.zip = fmt::format("{:05}", r_.Int(1000, 99950));
      // Each call draws the amount and then the null chance, always two draws, so the stream stays
      // aligned whether or not the value ends up null.
      auto staleMoney = [&] { return OrNull(r_, 0.3, Value(Cents(r_.Real(-500, 40000)))); };
      // The values of a braced list are evaluated left to right, so the many draws inside one Add
      // happen in a fixed order.
      customer_->Add(
          {Value(c.code), Value(c.name), Value(street),
           Value(c.city->city), Value(c.city->state), Value(c.zip),
           Value(phone), Value("Purchasing"),
           Value(r_.Pick(kSalesmen)), Value(r_.Pick(kTerms)), Value(r_.Pick(std::array<int, 3>{30, 45, 60})),
           Value(Cents(r_.Int(5, 200) * 1000.0)), Flag(r_, 0.04, 0.5), DateValue(DaysBack(400, 4000)),
           r_.Chance(0.6) ? Value() : DateValue(DaysBack(100, 1200)), staleMoney(), staleMoney(), staleMoney(),
           staleMoney(), staleMoney(), staleMoney(), staleMoney(), staleMoney(), staleMoney(),
           OrNull(r_, 0.3, Value(r_.Int(0, 60))), staleMoney(), OrNull(r_, 0.3, Value(r_.Int(0, 8))),
           staleMoney(), staleMoney(), r_.Chance(0.3) ? Value() : DateValue(DaysBack(0, 500)), staleMoney(),
           r_.Chance(0.3) ? Value() : DateValue(DaysBack(0, 500)), staleMoney(),
           OrNull(r_, 0.4, Value(Tenths(r_.Real(5, 90)))), staleMoney(), staleMoney(),
           Value(Tenths(r_.Real(0, 6))), Value()});
      customers_.push_back(std::move(c));
      // Open credits: unapplied money of the customer, a few dated after the base date.
      if (r_.Chance(0.06)) {
        for (int k = r_.Int(1, 2); k > 0; --k) {
          const double amount = Cents(r_.Real(25, 2500));
          cash_->Add({Value(customers_.back().code), DateValue(base_ - r_.Int(-10, 400)), Value("OPENCR"),
                      r_.Chance(0.5) ? Value(0) : Value(), Value(amount), Value(amount)});
        }
      }
    }
  }

  // ---- orders and everything hanging off them -------------------------------------

  struct OrderInfo {
    int number = 0;
    const CustomerInfo* customer = nullptr;
    int code = 0;
    Date date;
    std::vector<std::string> steps;  // production steps in order, the last is the final one
    // Parallel to steps: the film used by step k is at index k.
    std::vector<std::string> stepFilm;
    std::string unit;
    double quantity = 0;
    double unitPrice = 0;  // per unit of Quantity, for invoice lines
    std::string desc;
    std::string typeOfOrder;
    const char* plant = nullptr;
    const RawMaterial* film = nullptr;
    // Stays 0 when the order has no schedule; WriteShipments then gives no release numbers.
    int releases = 0;
  };

  void WriteOrders() {
    // About a hundred reports per run: 2000 orders report at 0, 20, 40 and so on.
    const std::int64_t step = std::max<std::int64_t>(1, orders_ / 100);
    for (std::int64_t i = 0; i < orders_; ++i) {
      if (i % step == 0) Report("orders", i, orders_);
      OrderInfo o;
      o.number = kFirstOrder + static_cast<int>(i);
      // This order of calls is required: WriteSchedule sets o.releases before WriteShipments reads
      // it.
      WriteOrder(o);
      WriteOrderDetails(o);
      WriteRolls(o);
      WriteSchedule(o);
      WriteShipments(o);
      WriteProduction(o);
      // The index comes from pointer subtraction, which holds because o.film points into raws_ and
      // raws_ no longer grows.
      orderFilm_.push_back(static_cast<int>(o.film - raws_.data()));
    }
    Report("orders", orders_, orders_);
  }

  const RawMaterial& PickRaw() { return raws_[r_.Next() % raws_.size()]; }

  Date OrderDate() {
    // 88% fall within the two-year history, 4% in a fixed 501-day window, 6% further back and 2%
    // one to twenty days after the base date.
    switch (r_.Weighted({88, 4, 6, 2})) {
      case 0: return DaysBack(0, kHistoryDays);
      case 1: return Date::FromYmd(2018, 1, 1) + r_.Int(0, 500);  // before June 2019
      case 2: return DaysBack(kHistoryDays + 1, 1400);
      default: return base_ + r_.Int(1, 20);  // entered ahead
    }
  }

  void WriteOrder(OrderInfo& o) {
    // The power skews the choice toward early customers: a draw of 0.5 gives about 0.33, customer
    // 33 of 100. min keeps the index in range.
    const std::size_t ci = static_cast<std::size_t>(std::pow(r_.Unit(), 1.6) * customers_.size());
    o.customer = &customers_[std::min(ci, customers_.size() - 1)];
    // 0.5% of orders carry kNoSuchCustomer as their code but keep the drawn customer's name and
    // address.
    o.code = r_.Chance(0.005) ? kNoSuchCustomer : o.customer->code;
    o.date = OrderDate();
    o.film = &PickRaw();

    const auto process = static_cast<Process>(r_.Weighted({6, 30, 5, 10, 6, 3, 12, 6, 22}));
    // Print and Reprint are always printed, Plain never, and every other process 70% of the time.
    const bool printed = process == Process::Print || process == Process::Reprint ||
                         ((process != Process::Plain) && r_.Chance(0.7));
    // A printed order starts with "P", so a printed Lam2 order has steps P, L1, L2; a Reprint gets
    // "G" instead.
    if (printed && process != Process::Reprint) o.steps.push_back("P");
    switch (process) {
      case Process::Plain:
      case Process::Print: break;
      case Process::Reprint: o.steps.push_back("G"); break;
      case Process::Lam3: o.steps.insert(o.steps.end(), {"L1", "L2", "L3"}); break;
      case Process::Lam2: o.steps.insert(o.steps.end(), {"L1", "L2"}); break;
      case Process::Lam1: o.steps.push_back("L1"); break;
      case Process::Slit:
        if (r_.Chance(0.2)) o.steps.insert(o.steps.end(), {"L1", "L2"});
        o.steps.push_back("S");
        break;
      case Process::Crimp: o.steps.push_back("C"); break;
      case Process::Convert:
        if (r_.Chance(0.25)) o.steps.push_back("S");
        o.steps.push_back("B");
        break;
    }
    auto has = [&](const char* s) { return std::find(o.steps.begin(), o.steps.end(), s) != o.steps.end(); };
    const bool laminated = has("L1");
    // Each lamination step draws a film of its own; every other step uses the order's film.
    for (const auto& s : o.steps) o.stepFilm.push_back(s[0] == 'L' ? PickRaw().desc : o.film->desc);

    const char* units[] = {"Lbs.", "Feet", "Rolls", "Cases", "M", "Bags", "Yards", "feet", "LBS"};
    std::size_t u;
    // The weights follow the units array. Converting and crimping favour Cases, M and Bags, while
    // a slit order's zero weights mean it never gets Cases or Bags.
    if (has("B") || has("C"))
      u = r_.Weighted({5, 2, 8, 40, 30, 20, 0, 0, 1});
    else if (has("S"))
      u = r_.Weighted({30, 30, 40, 0, 2, 0, 2, 2, 1});
    else
      u = r_.Weighted({40, 25, 15, 2, 10, 0, 5, 2, 1});
    const bool nullUnit = r_.Chance(0.04);
    // A null unit leaves o.unit empty, so Order stores null while Btran and InTran store the empty
    // string.
    o.unit = nullUnit ? "" : units[u];

    double quantity;
    if (o.unit == "Lbs." || o.unit == "LBS") quantity = Whole(r_.Real(500, 40000));
    else if (o.unit == "Feet" || o.unit == "feet" || o.unit == "Yards") quantity = Whole(r_.Real(5000, 500000));
    else if (o.unit == "Rolls") quantity = r_.Int(10, 400);
    else if (o.unit == "Cases") quantity = r_.Int(10, 2000);
    else quantity = r_.Int(10, 5000);
    // After the unit-based draw, 1.5% become 0 and 1.5% become 1 whatever the unit.
    switch (r_.Weighted({96, 1.5, 1.5, 1})) {
      case 1: quantity = 0; break;
      case 2: quantity = 1; break;
      default: break;
    }
    const bool nullQuantity = r_.Chance(0.01);
    // A null quantity keeps o.quantity at 0 for schedules, shipments and invoices, while the drawn
    // quantity still drives made, shipped and the total.
    o.quantity = nullQuantity ? 0 : quantity;

    const char* unitms[] = {"M", "Lb.", "Lot", "EA", nullptr};
    const std::size_t um = r_.Weighted({55, 30, 4, 6, 5});
    double price = 0, total = 0;
    // Pricing per thousand for M, per pound for Lb., flat for Lot, and per piece for EA and the
    // null unit. M at 50.00 on 20000 pieces gives 1000.00.
    switch (um) {
      case 0: price = Cents(r_.Real(8, 95)); total = price * quantity / 1000.0; break;
      case 1: price = Cents(r_.Real(1.2, 4.5)); total = price * quantity; break;
      case 2: price = Cents(r_.Real(250, 5000)); total = price; break;
      default: price = Mills(r_.Real(0.05, 0.9)); total = price * quantity; break;
    }
    total = Cents(total);
    // 1000.00 over 20000 gives 0.05 per piece. A zero quantity keeps the listed price instead.
    o.unitPrice = quantity > 0 ? Mills(total / quantity) : price;
    Value totalPrice = Value(total);
    // The null chance is drawn only when the zero chance fails.
    if (r_.Chance(0.02)) totalPrice = Value(0.0);
    else if (r_.Chance(0.01)) totalPrice = Value();

    Value bagRoll, amtPerCart;
    if (o.unit == "Rolls" || o.unit == "Cases") {
      if (r_.Chance(0.6)) {
        bagRoll = Value(static_cast<double>(r_.Int(1, 20) * 100));
        amtPerCart = OrNull(r_, 0.5, Value(static_cast<double>(r_.Int(1, 10) * 50)));
      } else {
        bagRoll = r_.Chance(0.5) ? Value(0.0) : Value();
        amtPerCart = r_.Chance(0.02) ? Value(0.0) : Value(static_cast<double>(r_.Int(1, 20) * 50));
      }
    } else if (r_.Chance(0.1)) {
      amtPerCart = Value(0.0);
    }

    // Instock below is made minus shipped, which goes negative when shipped exceeds made.
    const double made = Tenths(quantity * r_.Real(0, 1.2));
    const double shipped = Whole(quantity * r_.Real(0, 1.1));
    Value shippedV = r_.Chance(0.1) ? Value() : (r_.Chance(0.2) ? Value(0.0) : Value(shipped));
    const double billed = Whole(shipped * r_.Real(0.5, 1.05));

    const char* lipats[] = {"", "CLOSE", "OPEN", "", "HOLD"};
    const std::size_t lp = r_.Weighted({45, 25, 20, 5, 5});
    const char* types[] = {"NEW", "REPEAT", "P", "STOCK", "CANCELED", "ON HOLD", "DESTROYED", "", ""};
    // Indexes 7 and 8 both give an empty type. Index 7 is stored as null in Order, index 8 as the
    // empty string.
    const std::size_t ty = r_.Weighted({38, 28, 10, 5, 4, 3, 1, 7, 4});
    o.typeOfOrder = types[ty];
    o.plant = r_.Chance(0.03) ? nullptr : PickPlant().code;
    const int bagWidth = r_.Int(4, 30);
    const int bagLength = r_.Int(4, 40);
    const std::string& colour = r_.Pick(kColours);
    o.desc = fmt::format("{}X{} {} {}", bagWidth, bagLength, colour, r_.Pick(kProducts));

    const char* crimped = nullptr;
    if (has("C")) crimped = r_.Chance(0.7) ? "YES" : "yes";
    else crimped = r_.Pick(std::array<const char*, 4>{"NO", "", nullptr, nullptr});
    const int colours = printed ? r_.Int(1, 8) : 0;

    // The values must follow the Order column list of OpenWriters exactly.
    order_->Add({Value(o.number), Value(o.code), Value(o.customer->name), Value("100 Main St"),
                 Value(o.customer->city->city), Value(o.customer->city->state), Value(o.customer->zip),
                 DateValue(o.date), DateValue(o.date + r_.Int(10, 60)), Value(r_.Pick(kTerms)),
                 Value(r_.Pick(kSalesmen)), Value(fmt::format("PO{}", r_.Int(10000, 99999))),
                 Value(fmt::format("IT-{:05}", r_.Int(1, 30000))), Value(o.desc), Value(static_cast<double>(r_.Int(4, 60))),
                 Value(static_cast<double>(r_.Int(4, 60))), Value(static_cast<double>(colours)),
                 Flag(r_, 0.03, 0.5), has("S") ? Value(true) : Flag(r_, 0.0, 0.4),
                 r_.Chance(0.03) ? Value(true) : Flag(r_, 0.0, 0.5), crimped ? Value(crimped) : Value(),
                 lp == 0 ? Value() : Value(lipats[lp]), nullUnit ? Value() : Value(o.unit),
                 AcrossFor(o.unit), nullQuantity ? Value() : Value(quantity), shippedV,
                 OrNull(r_, 0.1, Value(made)), OrNull(r_, 0.15, Value(billed)),
                 OrNull(r_, 0.1, Value(made - shipped)), Value(), Flag(r_, 0.2, 0.55), Value(price),
                 unitms[um] ? Value(unitms[um]) : Value(), totalPrice, bagRoll,
                 amtPerCart, ty == 7 ? Value() : Value(o.typeOfOrder), Flag(r_, 0.05, 0.8),
                 o.plant ? Value(o.plant) : Value(), Value(o.film->desc),
                 Value(laminated && r_.Chance(0.5) ? std::string("Laminated Films") : o.film->film),
                 Value(Tenths(r_.Real(200, 25000))), Value(r_.Pick(kGauges)), Value(r_.Pick(kCarriers)),
                 Flag(r_, 0.02, 0.9)});
  }

  Value AcrossFor(const std::string& unit) {
    // Feet orders give 1 to 6 98% of the time, otherwise 0 or null; other units are null 20% of
    // the time.
    if (unit == "Feet") {
      switch (r_.Weighted({98, 1, 1})) {
        case 1: return Value(0);
        case 2: return Value();
        default: return Value(r_.Int(1, 6));
      }
    }
    return OrNull(r_, 0.2, Value(r_.Int(1, 6)));
  }

  void WriteOrderDetails(const OrderInfo& o) {
    auto has = [&](const char* s) { return std::find(o.steps.begin(), o.steps.end(), s) != o.steps.end(); };
    // Returns the film recorded for a step; a step the order lacks gets an empty string or null
    // with even chance.
    auto filmOf = [&](const char* s) -> Value {
      for (std::size_t k = 0; k < o.steps.size(); ++k)
        if (o.steps[k] == s) return Value(o.stepFilm[k]);
      return r_.Chance(0.5) ? Value("") : Value();
    };
    // Some orders never got an extension or lamination row.
    if (!r_.Chance(0.06)) {
      orderExt_->Add({Value(o.number), has("G") ? Value(true) : Flag(r_, 0, 0.5),
                      has("B") ? Value(true) : Flag(r_, 0, 0.5), Flag(r_, 0.1, 0.4), Flag(r_, 0.05, 0.4),
                      Flag(r_, 0.05, 0.4), Flag(r_, 0.05, 0.4), Flag(r_, 0.15, 0.4), Flag(r_, 0.1, 0.4),
                      Flag(r_, 0.1, 0.4), Flag(r_, 0.1, 0.4), Value(fmt::format("EX{}", r_.Int(1, 9))),
                      Value(r_.Pick(kProducts)), Value(Tenths(r_.Real(100, 20000))), Value(r_.Int(1, 60)),
                      Flag(r_, 0.3, 0.3)});
    }
    if (has("L1") || !r_.Chance(0.1)) {
      const double t = Tenths(r_.Real(200, 20000));
      // Each present layer is 30% to 100% of t; absent layers are null.
      auto layer = [&](const char* s) { return has(s) ? Value(Tenths(t * r_.Real(0.3, 1.0))) : Value(); };
      ordLam_->Add({Value(o.number), Value(r_.Chance(0.75) ? o.film->desc : (r_.Chance(0.5) ? PickRaw().desc : std::string())),
                    filmOf("L1"), filmOf("L2"), filmOf("L3"), Value(t), layer("L1"), layer("L2"), layer("L3"),
                    Value(o.film->film), has("L1") ? Value(PickRaw().film) : Value(),
                    has("L2") ? Value(PickRaw().film) : Value(), Value(r_.Pick(kGauges)), Value(r_.Pick(kVendors))});
    }
  }

  void WriteRolls(const OrderInfo& o) {
    // An order with no steps, a Plain one, gets no production rolls.
    const int total = o.steps.empty() ? 0 : r_.Int(kProductionRollsMin, kProductionRollsMax);
    const int perStep = o.steps.empty() ? 0 : total / static_cast<int>(o.steps.size());
    const int repeat = r_.Int(8, 30);  // inches per impression
    Date day = o.date + r_.Int(1, 10);
    // The clock starts at 6 to 9 hours, in seconds. Each roll adds 10 to 90 minutes, and passing
    // 86400 moves to the next day.
    int clock = r_.Int(6, 9) * 3600;
    for (std::size_t s = 0; s < o.steps.size(); ++s) {
      const bool last = s + 1 == o.steps.size();
      // The last step takes the remainder: 17 rolls over 3 steps give 5, 5 and 7.
      const int count = last ? total - perStep * static_cast<int>(s) : perStep;
      const std::string& type = o.steps[s];
      for (int k = 1; k <= count; ++k) {
        clock += r_.Int(600, 5400);
        if (clock >= 86400) {
          clock -= 86400;
          day = day + 1;
        }
        double lb = Tenths(r_.Real(40, 900));
        // 123.4 becomes 123.5, a value that sits exactly on a rounding boundary.
        if (r_.Chance(0.1)) lb = std::floor(lb) + 0.5;  // halves: rounding matters
        const double feet = Whole(lb * r_.Real(8, 30));
        // Feet in inches over the repeat: 1000 feet with a 20-inch repeat give 600 impressions.
        const double imp = Whole(feet * 12.0 / repeat);
        // 3% take a placeholder number; the rest are numbered k from 1 within the step.
        const int roll = r_.Chance(0.03) ? kPlaceholderRolls[r_.Next() % kPlaceholderRolls.size()] : k;
        // The final step's rolls are FG 85% of the time, otherwise null or WIP evenly. Earlier
        // steps are WIP 70% of the time, otherwise null.
        Value category = last ? (r_.Weighted({85, 10, 5}) == 0 ? Value("FG") : (r_.Chance(0.5) ? Value() : Value("WIP")))
                              : (r_.Chance(0.7) ? Value("WIP") : Value());
        rolls_->Add({Value(o.number), Value(static_cast<double>(roll)), Value(r_.Chance(0.02) ? std::string("RR") : type),
                     Value(lb), Value(feet), Value(imp), DateValue(day), TimeValue(clock), Flag(r_, 0.03, 0.35),
                     category, Value(o.stepFilm[s]), Value(), o.plant ? Value(o.plant) : Value(), Value(), Value(),
                     Value(), Value(r_.Pick(kSalesmen)), Flag(r_, 0.9, 0.1)});
      }
      // The step is done: the floor records the finishing roll.
      if (r_.Chance(0.35)) {
        // The finishing roll has zero weight, length and impressions and is timed one minute after
        // the last roll; TimeValue wraps that time past midnight without changing the day.
        rolls_->Add({Value(o.number), Value(static_cast<double>(kRollFinished)), Value(type), Value(0.0), Value(0.0),
                     Value(0.0), DateValue(day), TimeValue(clock + 60), Value(), Value("FG"), Value(o.stepFilm[s]),
                     Value("STEP FINISHED"), o.plant ? Value(o.plant) : Value(), Value(), Value(), Value(), Value(),
                     Value()});
      }
    }
    // Raw-material stock rolls received about now; some designated to this order.
    for (int k = r_.Int(0, kStockRollsMax); k > 0; --k) {
      const RawMaterial& raw = r_.Chance(0.5) ? *o.film : PickRaw();
      double available;
      switch (r_.Weighted({89, 8, 3})) {
        case 1: available = 0; break;
        case 2: available = -Tenths(r_.Real(1, 50)); break;
        default: available = Tenths(r_.Real(20, 2500)); break;
      }
      Value cost;
      switch (r_.Weighted({54, 40, 6})) {
        case 0: cost = Value(Mills(r_.Real(0.8, 2.6))); break;
        case 1: cost = Value(0.0); break;
        default: break;
      }
      Value order;
      // Order is 0 65% of the time, null 7% and this order 28%.
      switch (r_.Weighted({65, 7, 28})) {
        case 0: order = Value(0); break;
        case 1: break;
        default: order = Value(o.number); break;
      }
      ++stockRolls_;
      // Numbers come from one counter shared by all orders and cycle through 1 to 9000: the 8999th
      // stock roll gets 9000 and the 9000th gets 1. Lb is never negative because negative
      // availability counts as 0 before up to 300 is added.
      rolls_->Add({order, Value(static_cast<double>(1 + stockRolls_ % 9000)), Value(r_.Chance(0.85) ? "ST" : "R"),
                   Value(Tenths(std::max(available, 0.0) + r_.Real(0, 300))), Value(), Value(),
                   DateValue(DaysBack(0, 900)), TimeValue(r_.Int(0, 86399)), Flag(r_, 0.08, 0.3), Value(),
                   Value(raw.desc), Value(raw.desc), PlantCode(0.04), Value(available), cost, Flag(r_, 0.15, 0.45),
                   Value("RECV"), Value()});
    }
  }

  void WriteSchedule(OrderInfo& o) {
    // 30% of orders get no schedule and keep releases at 0.
    if (!r_.Chance(0.7)) return;
    o.releases = r_.Int(1, 3);
    for (int k = 1; k <= o.releases; ++k) {
      // The quantity is split evenly across releases, so 3000 over 3 gives 1000 each; 3% of
      // releases are 0.
      const double qty = r_.Chance(0.03) ? 0.0 : Whole(o.quantity / o.releases);
      // Release k is dated k weeks after the order and due 2k weeks after it plus up to 20 days.
      schedule_->Add({Value(o.number), Value(k), DateValue(o.date + 7 * k), DateValue(o.date + 14 * k + r_.Int(0, 20)),
                      Value(qty), OrNull(r_, 0.4, Value(Whole(qty * r_.Real(0, 1.1)))),
                      OrNull(r_, 0.5, Value(Whole(qty * r_.Real(0, 1.0)))), Flag(r_, 0.1, 0.5)});
    }
  }

  void WriteShipments(const OrderInfo& o) {
    // Cancelled orders never ship; others ship 75% of the time, in one to three bills of lading
    // numbered consecutively across all orders.
    if (o.typeOfOrder == "CANCELED" || !r_.Chance(0.75)) return;
    for (int b = r_.Int(1, 3); b > 0; --b) {
      const int bol = kFirstBol + bols_++;
      const Date shipDate = o.date + r_.Int(5, 60);
      const char* marks[] = {"YES", "yes", "Yes", "NO", nullptr, ""};
      const std::size_t mark = r_.Weighted({68, 8, 4, 12, 5, 3});
      // Only the YES spellings, indexes 0 to 2, count as shipped, and only shipped bills are
      // invoiced.
      const bool shipped = mark <= 2;
      // A few lines lost their header.
      if (!r_.Chance(0.03)) {
        blHead_->Add({Value(static_cast<double>(bol)), DateValue(shipDate), Value(o.code), Value(o.customer->name),
                      Value(o.number), marks[mark] ? Value(marks[mark]) : Value(),
                      Value(r_.Chance(0.85) ? "01" : "02"), Value(r_.Pick(kCarriers)), Value(r_.Int(1, 80)),
                      Value(Tenths(r_.Real(50, 9000))), DateValue(shipDate), Flag(r_, 0.6, 0.2),
                      Flag(r_, 0.05, 0.5), Value(o.customer->city->city), Value(o.customer->city->state)});
      }
      double shippedQty = 0;
      int firstRelease = 0;
      const int lines = r_.Int(1, 2);
      for (int item = 1; item <= lines; ++item) {
        const std::size_t odd = r_.Weighted({97, 2, 1});  // a zero or a missing quantity
        const double qty = odd == 0 ? Whole(o.quantity * r_.Real(0.1, 0.7)) : 0.0;
        const Value qtyV = odd == 2 ? Value() : Value(qty);
        const int release = o.releases > 0 && r_.Chance(0.9) ? r_.Int(1, o.releases) : 0;
        // The first nonzero release among the lines is kept, which is the one the invoice line
        // receives.
        if (!firstRelease) firstRelease = release;
        // Zero and missing quantities add nothing to what is invoiced.
        shippedQty += qty;
        btran_->Add({Value(static_cast<double>(bol)), DateValue(shipDate), Value(static_cast<double>(o.number)),
                     Value(item), Value(o.desc), qtyV, release ? Value(release) : Value(), Flag(r_, 0.07, 0.3),
                     Flag(r_, 0.06, 0.3), Flag(r_, 0.03, 0.45), Value(o.unit),
                     CartonSize(),
                     Value(fmt::format("PO{}", r_.Int(10000, 99999))), Value(fmt::format("IT-{:05}", r_.Int(1, 30000))),
                     Value(Tenths(r_.Real(10, 2000)))});
      }
      if (shipped && r_.Chance(0.85)) WriteInvoice(o, bol, shipDate, shippedQty, firstRelease);
    }
  }

  Value CartonSize() {
    if (r_.Chance(0.3)) return Value();
    const int a = r_.Int(8, 24);
    const int b = r_.Int(8, 24);
    return Value(fmt::format("{}X{}X{}", a, b, r_.Int(6, 18)));
  }

  void WriteInvoice(const OrderInfo& o, int bol, Date shipDate, double quantity, int release) {
    const int invoice = kFirstInvoice + invoices_++;
    const Date date = shipDate + r_.Int(0, 5);
    double sub = 0;
    int item = 0;
    // Each line's extension is rounded to cents before it is added to sub; items are numbered from
    // 1.
    auto line = [&](const std::string& desc, double qty, double price, Value releaseNo) {
      const double ext = Cents(qty * price);
      sub += ext;
      inTran_->Add({Value(invoice), Value(++item), Value(o.number), Value(desc), Value(qty), Value(price), Value(ext),
                    std::move(releaseNo), DateValue(date), Value(o.unit), Value(fmt::format("PO{}", r_.Int(10000, 99999)))});
    };
    line(o.desc, quantity, o.unitPrice, release ? Value(release) : Value());
    if (r_.Chance(0.12)) line("Artwork & Plates", 1, Cents(r_.Real(150, 600)), Value());
    if (r_.Chance(0.02)) line("ARTWORK & PLATES", 1, Cents(r_.Real(150, 600)), Value());
    // Free lines: the price is zero, so the extension adds nothing.
    if (r_.Chance(0.05)) line(r_.Chance(0.5) ? "Samples" : o.desc, Whole(r_.Real(1, 500)), 0.0, Value());

    const double freight = r_.Chance(0.5) ? Cents(r_.Real(0, 150)) : 0.0;
    // 10% of invoices are taxed at 7% of the subtotal.
    const double tax = r_.Chance(0.1) ? Cents(sub * 0.07) : 0.0;
    const double total = Cents(sub + freight + tax);
    // Age in days from the invoice date to the base date; it is negative for invoices dated after
    // the base date.
    const int age = base_ - date;
    const double pPaid = age > 90 ? 0.88 : age > 30 ? 0.6 : 0.25;
    double balance;
    // An invoice 100 days old weighs 0.88, 0.1 and 0.02 for paid, part paid and unpaid; one 10
    // days old weighs 0.25, 0.1 and 0.65.
    switch (r_.Weighted({pPaid, 0.1, std::max(0.02, 0.9 - pPaid)})) {
      case 0: balance = 0; break;
      case 1: balance = Cents(total * r_.Real(0.1, 0.9)); break;
      default: balance = total; break;
    }
    // Paid is always total minus balance, even in the 1% of rows whose Balance is stored null.
    inHead_->Add({Value(invoice), DateValue(date), Value(static_cast<double>(bol)), Value(o.code),
                  Value(o.customer->name), Value(Cents(sub)), Value(freight), Value(tax), Value(total),
                  Value(Cents(total - balance)), r_.Chance(0.01) ? Value() : Value(balance), Value(r_.Pick(kTerms)),
                  Value(r_.Pick(kSalesmen)), Value(fmt::format("PO{}", r_.Int(10000, 99999))), DateValue(shipDate),
                  Flag(r_, 0.3, 0.4)});
    // Receipts for what was paid, in one or two cheques.
    const double paid = Cents(total - balance);
    if (paid > 0) {
      const int parts = r_.Chance(0.15) ? 2 : 1;
      double left = paid;
      for (int k = 1; k <= parts; ++k) {
        // With two cheques the first is half and the last takes the rest: 120.50 gives 60.25 and
        // 60.25.
        const double amount = k == parts ? Cents(left) : Cents(paid / 2);
        left -= amount;
        // The receipt is dated 3 to 75 days after the invoice but no later than the base date, and
        // never before the invoice itself.
        cash_->Add({Value(o.code), DateValue(std::max(date, std::min(base_, date + r_.Int(3, 75)))),
                    Value(fmt::format("{}", r_.Int(1000, 99999))), Value(invoice), Value(amount), Value(amount)});
      }
    }
  }

  void WriteProduction(const OrderInfo& o) {
    // An order counts as converting when its final step is B or C; converting orders get Product
    // rows 60% of the time and others 5%.
    const bool converting = !o.steps.empty() && (o.steps.back() == "B" || o.steps.back() == "C");
    if (converting ? r_.Chance(0.6) : r_.Chance(0.05)) {
      for (int k = r_.Int(1, 3), first = 1; k > 0; --k, first = 0) {
        double total = Whole(r_.Real(100, 20000));
        // Only the first row can be zeroed; any row may gain an extra half.
        if (first && r_.Chance(0.3)) total = 0;
        if (r_.Chance(0.1)) total += 0.5;
        product_->Add({Value(o.number), DateValue(o.date + r_.Int(3, 40)), Value(r_.Int(1, 3)),
                       Value(fmt::format("CV{}", r_.Int(1, 12))), Value(r_.Pick(kSalesmen)), Value(total),
                       Value(r_.Int(1, 200)), Value(Whole(r_.Real(100, 5000))), Value(Tenths(r_.Real(50, 3000))),
                       Value(Tenths(r_.Real(0, 200)))});
      }
    }
    if (r_.Chance(0.15)) {
      for (int k = r_.Int(1, 2); k > 0; --k) {
        // 5% are dated exactly at the System Stockstart date.
        const Date d = r_.Chance(0.05) ? base_ - kStockStartDaysBack : o.date + r_.Int(0, 60);
        ordFinish_->Add({Value(o.number), Value(fmt::format("FS{}", r_.Int(100, 999))), Value(r_.Int(1, 100)),
                         Value(static_cast<double>(r_.Int(1, 20) * 50)), Value(Whole(r_.Real(100, 5000))),
                         Value(o.desc), Value(fmt::format("IT-{:05}", r_.Int(1, 30000))), DateValue(d)});
      }
    }
    for (std::size_t s = 0; s < o.steps.size(); ++s) {
      // Each step gets one or two OrderTrans rows half the time.
      if (!r_.Chance(0.5)) continue;
      for (int k = r_.Int(1, 2); k > 0; --k) {
        Value tag;
        switch (r_.Weighted({70, 25, 5})) {
          case 0: tag = Value(fmt::format("ST{:06}", r_.Int(1, 999999))); break;
          case 1: tag = Value(fmt::format("RL{:06}", r_.Int(1, 999999))); break;
          default: break;
        }
        const char* inv[] = {"C", "P"};
        // Index 2 has no entry in inv and is stored null.
        const std::size_t iv = r_.Weighted({80, 15, 5});
        orderTrans_->Add({Value(o.number), Value(o.stepFilm[s]), Value(o.steps[s]), iv < 2 ? Value(inv[iv]) : Value(),
                          tag, DateValue(o.date + r_.Int(1, 40)), OrNull(r_, 0.04, Value(Tenths(r_.Real(50, 3000)))),
                          OrNull(r_, 0.06, Value(Tenths(r_.Real(0, 200))))});
      }
    }
  }

  // ---- purchasing ----------------------------------------------------------------

  void WritePurchaseOrders() {
    const int count = static_cast<int>(std::max<std::int64_t>(kMinPurchaseOrders, orders_ / kOrdersPerPurchaseOrder));
    // About twenty progress reports.
    const std::int64_t step = std::max(1, count / 20);
    for (int j = 0; j < count; ++j) {
      if (j % step == 0) Report("purchase orders", j, count);
      const int po = kFirstPo + j;
      const Date date = DaysBack(0, 850);
      int forOrder = 0;
      Value orderV;
      // 55% of purchase orders reference order 0, 15% null and 30% a random order; with no orders
      // the last case falls back to 0.
      switch (r_.Weighted({55, 15, 30})) {
        case 0: orderV = Value(0); break;
        case 1: break;
        default:
          if (orders_ > 0) {
            // forOrder is 0-based, the same index orderFilm_ uses, while the stored number adds
            // kFirstOrder.
            forOrder = static_cast<int>(r_.Next() % static_cast<std::uint64_t>(orders_));
            orderV = Value(kFirstOrder + forOrder);
          } else {
            orderV = Value(0);
          }
          break;
      }
      poHead_->Add({Value(po), DateValue(date), Value(r_.Pick(kVendors)), orderV, PlantCode(0.05),
                    Flag(r_, 0.2, 0.3), Flag(r_, 0.05, 0.5)});
      const int lines = r_.Int(1, 3);
      for (int item = 1; item <= lines; ++item) {
        // The first line of a purchase for a customer order buys that order's film.
        const bool forCustomer = orderV.IsInteger() && orderV.Integer() > 0 && item == 1;
        const RawMaterial& raw =
            forCustomer ? raws_[static_cast<std::size_t>(orderFilm_[static_cast<std::size_t>(forOrder)])] : PickRaw();
        const char* ums[] = {"LB", "lbs", "LBS", "", "FT", "SQ", "IM", "BAG", "MSI", "ROLLS", nullptr};
        const std::size_t um = r_.Weighted({40, 15, 10, 5, 5, 3, 4, 3, 5, 5, 5});
        const std::size_t odd = r_.Weighted({97, 2, 1});  // a zero or a missing quantity
        const double quantity = odd == 0 ? Whole(r_.Real(500, 40000)) : 0.0;
        poTran_->Add({Value(po), Value(item), Value(raw.desc), ums[um] ? Value(ums[um]) : Value(), odd == 2 ? Value() : Value(quantity),
                      OrNull(r_, 0.35, Value(Whole(quantity * r_.Real(0, 1.0)))), Value(Mills(r_.Real(0.8, 2.6)))});
        if (!r_.Chance(0.75)) continue;
        // 30% to 115% of the ordered amount is received, split into equal receipts; a zero or
        // missing quantity gives receipts of 0 pounds.
        const double received = quantity * r_.Real(0.3, 1.15);
        const int receipts = r_.Int(1, 3);
        for (int k = 0; k < receipts; ++k) {
          const double lbs = Tenths(received / receipts);
          Value itemV;
          switch (r_.Weighted({88, 8, 4})) {
            case 0: itemV = Value(item); break;
            case 1: break;
            default: itemV = Value(0); break;
          }
          const char* refs[] = {"Received", "RECEIVED", "Returned"};
          // A null purchase-order reference is stored as 0 in OrdRaw.
          ordRaw_->Add({Value(po), itemV, r_.Chance(0.05) ? Value() : Value(raw.desc), Value(raw.desc),
                        orderV.IsNull() ? Value(0) : orderV, DateValue(date + r_.Int(5, 60)),
                        Value(refs[r_.Weighted({90, 3, 7})]), Value(Whole(lbs * 10)), Value(lbs),
                        Value(Whole(lbs * 40)), Value(Tenths(lbs * 0.8)), Value(static_cast<double>(r_.Int(1, 20)))});
        }
      }
    }
    Report("purchase orders", count, count);
  }

  void WriteRawPlants() {
    // One row for each raw material at each of the three plants.
    for (const auto& raw : raws_) {
      for (const auto& p : kPlants) {
        // Each call makes two draws, the amount and then the null chance, eight times per row.
        auto stale = [&] { return OrNull(r_, 0.2, Value(Whole(r_.Real(0, 5000)))); };
        rawPlant_->Add({Value(p.code), Value(raw.desc), stale(), stale(), stale(), stale(), stale(), stale(),
                        stale(), stale(), Value(p.id)});
      }
    }
  }

  // References to the caller's database, options and progress; they must outlive the Generator, as
  // they do within FillSampleData.
  db::Database& db_;
  const SampleOptions& options_;
  const SampleProgress& progress_;
  Rng r_;
  Date base_;
  std::int64_t orders_;

  std::vector<std::unique_ptr<Writer>> writers_;
  Writer *system_ = nullptr, *sysOptions_ = nullptr, *plant_ = nullptr, *filmCost_ = nullptr, *raw_ = nullptr,
         *customer_ = nullptr, *order_ = nullptr, *orderExt_ = nullptr, *ordLam_ = nullptr, *rolls_ = nullptr,
         *schedule_ = nullptr, *blHead_ = nullptr, *btran_ = nullptr, *inHead_ = nullptr, *inTran_ = nullptr,
         *cash_ = nullptr, *product_ = nullptr, *ordFinish_ = nullptr, *orderTrans_ = nullptr, *poHead_ = nullptr,
         *poTran_ = nullptr, *ordRaw_ = nullptr, *rawPlant_ = nullptr;

  std::vector<RawMaterial> raws_;
  std::vector<CustomerInfo> customers_;
  std::vector<int> orderFilm_;  // per order, the index of its film in raws_
  // Running counts behind the bill-of-lading and invoice numbers.
  int bols_ = 0;
  int invoices_ = 0;
  std::int64_t stockRolls_ = 0;
};

}  // namespace

Date SampleBaseDate(std::uint64_t seed) {
  // A stream separate from the Generator's, so the base date depends on the seed alone. It is one
  // of 365 consecutive days from a fixed start.
  Rng r(seed ^ 0xD1B54A32D192ED03ull);
  return Date::FromYmd(2025, 1, 1) + static_cast<int>(r.Next() % 365);
}

SampleSummary FillSampleData(db::Database& database, const SampleOptions& options,
                             const SampleProgress& progress) {
  // The tables must already exist, since the Writers prepare their INSERTs before any row.
  Generator generator(database, options, progress);
  return generator.Run();
}

SampleSummary CreateSampleDatabase(const std::string& path, const SampleOptions& options,
                                   const SampleProgress& progress) {
  auto database = ClaimNewDatabase(path);
  try {
    // The file is new and is deleted on any failure, so crash safety buys nothing.
    database->BeginDisposableLoad();
    const db::SchemaParts schema = db::SchemaStatements();
    // One transaction covers the tables, every row, the padding and the indexes.
    database->Exec("BEGIN");
    for (const auto& sql : schema.tables) database->Exec(sql);
    SampleSummary summary = FillSampleData(*database, options, progress);
    // Padding runs over all rows before the indexes are built.
    if (options.pad) summary.paddedValues = PadTextToDeclaredWidths(*database);
    // Building the indexes once over the loaded rows is much faster than keeping them
    // up to date row by row.
    const auto total = static_cast<std::int64_t>(schema.indexes.size());
    for (std::int64_t i = 0; i < total; ++i) {
      if (progress) progress("indexes", i, total);
      database->Exec(schema.indexes[static_cast<std::size_t>(i)]);
    }
    if (progress) progress("indexes", total, total);
    database->Exec("COMMIT");
    // The database is closed before returning, so the file is complete when the caller reads it.
    database.reset();
    return summary;
  } catch (...) {
    // The database is closed before its files are removed; the original exception is then
    // rethrown.
    database.reset();
    db::RemoveSqliteFiles(path);
    throw;
  }
}

}  // namespace quorvane::tools
