// The sixteen table datasets of the run: table, index, master fields and bound
// columns of each. The bound columns are the ones the passes read or write followed by
// the other columns each dataset binds when it opens, so a database that lacks any of
// them fails at the open, before the run writes anything.
#include "app/Datasets.h"

#include <algorithm>
#include <cctype>

#include "db/Catalog.h"
#include "db/DatabaseError.h"

namespace quorvane {
namespace {

// One entry of the dataset table, which DatasetDefinition copies into a db::TableDef. Several
// entries may name the same table: Btran serves both bltran and BolTran, and OrdFinish serves both
// tblordfinish2 and TblOrdFinish, each with its own index and columns.
struct DatasetSpec {
  // This is the lookup key. It is compared exactly, letter case included, so TblOrdFinish and
  // tblordfinish2 are two distinct entries.
  const char* component;
  const char* table;
  // In this table each entry gives either an index name (BOL, CARTSIZE, InxInCust, invord,
  // OrdItemNo) or index fields, never both. TblSys and TblSysOptions give neither.
  const char* indexName;
  // These are copied unchanged with their case as written, so ORDER in one entry and Order in
  // another stay as they are.
  std::vector<std::string> indexFields;
  std::vector<std::string> masterFields;
  // These come first in the bound list, in this order. They are also the only entries that
  // ExpectedKinds gives kinds for.
  std::vector<std::string> usedColumns;   // read or written by the passes
  // These are appended after the used columns, skipping any name already bound.
  std::vector<std::string> otherColumns;  // only bound
};

// clang-format off
const std::vector<DatasetSpec>& Specs() {
  // A function-local static, built once on first call even with concurrent callers.
  // DatasetDefinition and DatasetComponents both read it, so an entry added here becomes known to
  // both, and the entry order fixes the order of DatasetComponents.
  static const std::vector<DatasetSpec> kSpecs = {
    {"TblSys", "System", "",
     {},
     {},
     {"Serial", "Company", "Stockstart"},
     {}},
    {"TblOrder", "Order", "",
     {"Order", "Code"},
     {},
     {"Order", "Code", "Colors", "Printing", "Slitting", "Converting", "Crimped", "Lipat", "Unit", "Across", "Quantity", "Shipped", "Totproduct", "Billed", "Instock", "CommPaid"},
     {"Name", "Address", "Address2", "City", "State", "Zip", "Date", "Duedate", "Terms", "Salesman", "CustOrder", "FOB", "FOBS", "Carrier", "Scode", "Sname", "Saddress", "Saddress2", "Scity", "Sstate", "Szip", "Asameas", "Acode", "Aname", "Aaddress", "Acity", "Astate", "Azip", "Labelas", "Bagtype", "Desc", "Price", "Unitm", "UpcNo", "Neword", "Repeatorder", "Exact", "Ndate", "Width", "Length", "Lip", "Back", "Inside", "Top", "Bot", "Side", "Header", "Fold", "Reces", "Color1", "Cname1", "Color2", "Cname2", "Color3", "Cname3", "Color4", "Cname4", "Color5", "Cname5", "Color6", "Cname6", "Color7", "Cname7", "Color8", "Cname8", "Rinforced", "Rsize", "Rgauge", "Hanghole", "Hqty", "Hsize", "Hlocation", "Tape", "Tinches", "Tapered", "Glue", "Snap", "Hook", "Hksize", "Grommet", "Special", "Ssize", "Slocation", "Vent", "Vno", "Vsize", "Vlocation", "Packing", "Wicketamt", "WicketSize", "Mainprint", "Faceprint", "Backprint", "Faceclose", "BackClose", "Eyespot", "Unwind", "Cylinder", "Around", "Slit", "Sample", "Artwork", "Disk", "Plates", "ArtSupply", "ArtCharge", "PLSupply", "PLCharge", "PLFile", "Slugc", "Slugcharge", "SlugFile", "SlugFile2", "RevFile", "RevFile2", "ClrChange", "ClrCharge", "Platec", "Platecharge", "Otherc", "OtherDesc", "Otherc2", "OtherDesc2", "Sides", "SurRev", "Fobsel", "TypeFilm", "Aditives", "AdPercent", "FGauge", "Polytype", "OpTint", "OColors", "Construction", "CSize", "CSize2", "Csize3", "JWind", "LbsPerM", "Lbs", "Scrap", "ScrapPer", "Total", "RollDiam", "Vendor", "OrdDate", "DueDateM", "AmtPerCart", "AmtPerCartA", "CSpecif", "CartSize", "AmtPerPal", "PSpecif", "Comments", "Sheet", "Slip", "ALipType", "Gear", "GaugeOrd", "Platetype", "Artcost", "Platecost", "Palletsize", "Slitamove", "Landarea", "Thickness", "CasesPerL", "AmtPerL", "DoubleSt", "PartialCs", "CustLabels", "Linersize", "Seqnum", "Ziplock", "Drawbag", "Drawcolor", "Patchhand", "Sphandle", "CardB", "CardBsize", "Singldoubl", "Serbeet", "Sliplevel", "Treatins", "VendorFilm", "Label", "TypeofOrder", "Manufactor", "Buysell", "Itemno", "Lables", "Machine", "Inboard", "Outboard", "Escycle", "Press", "Multi", "Estpcycle", "Estime", "EstPtime", "ShipCharge", "ShipSur", "ShipSurPer", "ShipTotal", "ShipUM", "Quote", "Chargecust", "BagSize", "NatureChange", "TotalPrice", "LbsRoll", "LbsRollP", "BagRoll", "BagRollP", "MatOrdered", "FeetRoll", "FeetRollP", "RawCode", "Porder2", "Locked", "Printline", "Comments2", "FromStock", "Salesnumber", "Commision", "Lastcost", "ShipID", "Tag", "Notbill"}},
    {"bltran", "Btran", "",
     {"ORDER"},
     {"Order"},
     {"QUANTITY"},
     {"BOL", "DATE", "PACKAGE", "PERCASE", "QBREAK", "PO", "REVNO", "ITEM", "DESC", "ORDER", "BREAK", "QUOTE", "SIZE", "UM", "WEIGHT", "SHOWW", "ITEMNO", "UMEASURE", "LONGDESC", "CARTSIZE"}},
    {"blhead", "BlHead", "BOL",
     {},
     {"BOL"},
     {"SHIPPED"},
     {"BOL", "DATE", "REFERENCE", "CARRIER", "CODE", "NAME", "ADDRESS", "ADDRESS2", "CITY", "STATE", "ZIP", "SCODE", "SNAME", "SADDRESS", "SADDRESS2", "SCITY", "SSTATE", "SZIP", "CARTONS", "WEIGHT", "ORDER", "FOB", "FOBS", "NOTES", "DPERCENT", "SHOWW", "SHIPDATE", "INVOICED", "TAG", "SEPERATE", "SHIPID", "FREIGHT", "BILLTOSHIP", "BNAME", "TAKENBY", "RESIN", "LOT", "CCHARGE", "QUOTENO", "COUNTRY", "SCOUNTRY", "TRACK", "FORSTOCK", "SEPARTWORK", "Company", "salesman", "COREWEIGHT", "SKIDWEIGHT", "salesnumber", "ShipStatus", "OfficeNotes", "BlankBol", "BlankSoldTo"}},
    {"TblCustomer", "Customer", "",
     {"CODE"},
     {},
     {"Code", "Stockstart", "OpenOrders", "StockOrders"},
     {"Name", "State", "Address", "City", "Zip", "Phone1", "Phone2", "Fax", "Modem", "Email", "Website", "Contact", "SalesNumber", "Salesman", "Lpdate", "Lpamount", "Lsdate", "Lsamount", "Shipvia", "Terms", "Netdays", "Discount", "Credithold", "CreditLimit", "Balance", "Opencr", "Entered", "Notes", "MtdDol", "MtdProf", "MtdInv", "YtdDol", "YtdProf", "YtdInv", "Saddress", "Scity", "Sstate", "Szip", "Shipinfo", "Shipinfo2", "Shipinfo3", "Commperc", "Over30", "Over60", "Over90", "Over120", "Current", "Over45", "Avepaydays"}},
    {"BolTran", "Btran", "CARTSIZE",
     {},
     {"Name"},
     {},
     {"BOL", "ITEM", "DESC", "QUANTITY", "PERCASE", "PO", "ORDER", "BREAK", "QUOTE", "SIZE", "UM", "WEIGHT", "SHOWW", "DATE", "ITEMNO", "UMEASURE", "LONGDESC", "CARTSIZE", "QBREAK", "PACKAGE"}},
    {"tblproduct2", "Product", "",
     {"Order"},
     {"Order"},
     {"Total"},
     {"Order", "Date", "Shift", "Forman", "SUStart", "SUEnd", "Operator", "PStart", "PEnd", "Machine", "Totsu", "Totp", "Cases", "Units", "Partial", "Notes", "Inboard", "Outboard", "Across", "Lbscrap", "TotalLb", "Cycrate", "Difcycle", "Multi", "Lbused", "Lbsperm", "Sutime", "Ptime", "Shours", "Sminutes", "Phours", "Pminutes", "Descbreak", "Downtime", "Rawcode", "Itemno"}},
    {"tblordfinish2", "OrdFinish", "",
     {"Order"},
     {"Order"},
     {"Date", "Total"},
     {"Ref", "Cases", "PerUnit", "Partial", "Desc", "ItemNo", "Order"}},
    {"TblInHead", "InHead", "InxInCust",
     {},
     {},
     {},
     {"Invoice", "Date", "Bol", "Sub", "Freight", "Total", "Paid", "Damount", "Reference", "Carrier", "Code", "Name", "Address", "City", "State", "Zip", "Scode", "Sname", "Saddress", "Scity", "Sstate", "Szip", "Cartons", "Weight", "PO", "Fob", "Fobs", "NOTES", "Salesrep", "Shipdate", "Terms", "Salesman", "Tag", "Apply", "Address2", "Saddress2", "Discount", "ShipID", "Comm", "Commdue", "Commpaid", "Taxrate", "Tax", "Itaxrate", "Qbsent", "Carriercharge", "Creceived", "Country", "Scountry", "Printed", "Balance"}},
    {"tblintran", "InTran", "invord",
     {},
     {"Order"},
     {"Desc", "Price", "Quantity"},
     {"Invoice", "Item", "Po", "Revnew", "Order", "Package", "ItemNo", "Size", "Percase", "Break", "Qbreak", "Quote", "Um", "Weight", "Showw", "Date", "UMeasure", "LongDesc", "Ext", "Revno", "Cases", "Revno2"}},
    {"TblOrdFinish", "OrdFinish", "OrdItemNo",
     {},
     {"Itemno"},
     {},
     {"Order", "Ref", "Cases", "PerUnit", "Partial", "Total", "Desc", "ItemNo", "Date"}},
    {"TblOrderRolls", "OrderRolls", "",
     {"Order", "Date", "Time"},
     {"order"},
     {},
     {"Extrude", "Roll", "Lb", "Feet", "By", "Date", "Time", "Pull", "Oroll", "Order", "Active", "Adate", "Atime", "Convert", "Imp", "Type", "RawCode", "Desc", "Rolltrack", "Rawdesc", "UPCNO", "QC", "Hold", "Note", "Bol", "Production"}},
    {"TblOrdLam", "OrdLam", "",
     {"Order"},
     {"Order"},
     {"Sub2", "Sub3", "Sub4"},
     {"Order", "Typefilm", "Aditives", "Adpercent", "Sliplevel", "Polytype", "Optint", "Ocolors", "Sheet", "Gauge", "Vendor", "Orddate", "Duedatem", "Treatins", "Total", "Typefilm2", "Aditives2", "Adpercent2", "Sliplevel2", "Polytype2", "Optint2", "Ocolors2", "Sheet2", "Gauge2", "Vendor2", "Orddate2", "Duedatem2", "Treatins2", "Total2", "Typefilm3", "Aditives3", "Adpercent3", "Sliplevel3", "Polytype3", "Optint3", "Ocolors3", "Sheet3", "Gauge3", "Vendor3", "Orddate3", "Duedatem3", "Treatins3", "Total3", "Code", "Code2", "Code3", "Sub", "Matordered", "Matordered2", "Matordered3", "Lbperm", "LbPerM2", "LbPerM3"}},
    {"TblOrderExt", "OrderExt", "",
     {"ORDER"},
     {"Order"},
     {"Reprint", "Converting"},
     {"Order", "Extmachine", "OrderType", "Colorprint", "Lbs", "Rolls", "LbRoll", "Diam", "FtRoll", "Done", "CoC", "Coresize", "TotalFt", "Csize", "Csize2", "Csize3", "Construction", "Mfob", "Mnotes", "Takenby", "Pnotes", "Enotes", "Asper", "Jobtype", "Perf", "Aaddress2", "Extmachine2", "Nip", "Screw", "Spinstructions", "Country", "Scountry", "Acountry", "Skirt", "Color9", "Cname9", "Color10", "Cname10", "Fwind", "LbpermO", "TotalO", "LbsO", "RawA", "Improll", "Runfeet", "RawM", "PrintAcross", "LamAcross", "PrintDateTime", "CustDate", "OrderStatus", "MultiOrders", "PlatePercMU", "PlatePrcPerCol", "PlateVendInv", "PlateVendAmt", "PlateCustPO", "PlateInvdCust", "Varnish", "MatType", "COStiffener", "COStiffSize", "SLOdSize", "PressApprove", "InkPrice1", "InkPrice2", "InkPrice3", "InkPrice4", "InkPrice5", "InkPrice6", "InkPrice7", "InkPrice8", "InkPrice9", "InkPrice10", "PlateAcross", "LbsPerMLam", "LbsPerMSlit", "Print1", "Print2", "Print3", "Print4", "Print5", "Print6", "Print7", "Print8", "Print9", "Print10", "InkType", "PrintProdLabel", "RPSq", "RPType", "RPCoverage", "RPColor", "RPCName", "RPNote"}},
    {"TblRaw", "Raw", "",
     {"Desc"},
     {},
     {"Desc", "Lbs", "LbsOrders", "LbsAvailable", "NeedOrder", "OnOrder", "MinStock", "ToPurchase"},
     {"Csize", "Csize2", "Csize3", "Gauge", "Construction", "Typefilm", "Polytype", "LbsStock", "Code", "Stock", "Jwind", "Treatins", "Ocolors", "Optint", "Aditives", "Adpercent", "Comment", "Cost", "Vendor", "SlipLevel", "Vendorfilm", "Pallets", "Rolls", "PalletsP", "RollsP", "LbsP", "LbsPrinted", "LbsLaminate", "LbsSlit", "LbsConvert"}},
    {"TblSysOptions", "SysOptions", "",
     {},
     {},
     {"Plant"},
     {}},
  };
  return kSpecs;
}
// clang-format on

// The kind each read or written column must have: a database whose column is of
// another kind (a text Quantity, a number Lipat) is refused when the dataset opens.
using K = db::ColumnKind;
// Maps a component to the kind each of its read or written columns must have. DatasetDefinition
// attaches the result to the TableDef without matching it against the column lists.
const std::vector<db::TableDef::Expected>& ExpectedKinds(std::string_view component) {
  // The keys are string_views of literals, which live for the whole program, so keeping them in a
  // static is sound. Kinds may name columns outside a dataset's bound lists: bltran's OutSourced
  // and ForStock appear in neither of its lists.
  static const std::vector<std::pair<std::string_view, std::vector<db::TableDef::Expected>>> kKinds = {
      {"TblSys", {{"Serial", K::Text}, {"Company", K::Text}, {"Stockstart", K::Date}}},
      {"TblOrder",
       {{"Order", K::Integer}, {"Code", K::Integer}, {"Colors", K::Float}, {"Printing", K::Logical},
        {"Slitting", K::Logical}, {"Converting", K::Logical}, {"Crimped", K::Text}, {"Lipat", K::Text},
        {"Unit", K::Text}, {"Across", K::Integer}, {"Quantity", K::Float}, {"Shipped", K::Float},
        {"Totproduct", K::Float}, {"Billed", K::Float}, {"Instock", K::Float}, {"CommPaid", K::Logical}}},
      // The shipment-line filter tests these two flags.
      {"bltran", {{"QUANTITY", K::Float}, {"OutSourced", K::Logical}, {"ForStock", K::Logical}}},
      {"blhead", {{"SHIPPED", K::Text}}},
      {"TblCustomer",
       {{"Code", K::Integer}, {"Stockstart", K::Date}, {"OpenOrders", K::Money}, {"StockOrders", K::Money}}},
      {"tblproduct2", {{"Total", K::Float}}},
      {"tblordfinish2", {{"Date", K::Date}, {"Total", K::Float}}},
      {"tblintran", {{"Desc", K::Text}, {"Price", K::Money}, {"Quantity", K::Float}}},
      {"TblOrdLam", {{"Sub2", K::Text}, {"Sub3", K::Text}, {"Sub4", K::Text}}},
      {"TblOrderExt", {{"Reprint", K::Logical}, {"Converting", K::Logical}}},
      {"TblRaw",
       {{"Desc", K::Text}, {"Lbs", K::Float}, {"LbsOrders", K::Float}, {"LbsAvailable", K::Float},
        {"NeedOrder", K::Integer}, {"OnOrder", K::Integer}, {"MinStock", K::Integer}, {"ToPurchase", K::Integer}}},
      {"TblSysOptions", {{"Plant", K::Logical}}},
  };
  // The fallback is returned by reference, so it must be static too; a local empty vector would
  // dangle once the function returned.
  static const std::vector<db::TableDef::Expected> kNone;
  // This is a linear search with exact names over 12 entries. BolTran, TblInHead, TblOrdFinish and
  // TblOrderRolls have no entry; they are exactly the four specs whose used columns are empty.
  for (const auto& [name, kinds] : kKinds)
    if (name == component) return kinds;
  // Components with no entry get an empty list, so no column kind is checked for them.
  return kNone;
}

}  // namespace

// Builds the definition afresh on every call by copying the first spec whose component matches
// exactly. Callers that open the same dataset repeatedly pay for the merge each time, including
// the several-hundred-name merge for TblOrder.
db::TableDef DatasetDefinition(std::string_view component) {
  for (const DatasetSpec& s : Specs()) {
    if (component != s.component) continue;
    db::TableDef def;
    def.component = s.component;
    def.table = s.table;
    def.indexName = s.indexName;
    def.indexFields = s.indexFields;
    def.masterFields = s.masterFields;
    // The used columns seed the list, so a name found in both lists keeps the used position and
    // its spelling.
    def.columns = s.usedColumns;
    // A column named in both lists (in any letter case) is bound once.
    for (const std::string& c : s.otherColumns) {
      // The test runs against def.columns as it grows, so a name repeated within otherColumns
      // itself is dropped too. For example, used {Total} with other {TOTAL, Date, date} binds
      // Total, Date.
      const bool known = std::any_of(def.columns.begin(), def.columns.end(),
                                     [&](const std::string& k) { return db::NamesEqual(k, c); });
      if (!known) def.columns.push_back(c);
    }
    // The kinds come from the separate table above, not from the spec, and are keyed by the same
    // component name.
    def.kinds = ExpectedKinds(component);
    // The first match returns at once. A second spec with the same component name would never be
    // reached.
    return def;
  }
  // An unknown component throws instead of returning an empty definition that would bind nothing,
  // for example "no dataset named TblFoo".
  throw db::DatabaseError("no dataset named " + std::string(component));
}

// Every component name in Specs() order, built once by an immediately invoked lambda. Each name is
// one that DatasetDefinition accepts.
const std::vector<std::string>& DatasetComponents() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> names;
    // Names are copied out of the literals, so the list holds its own strings; two components that
    // share a table still appear as two entries.
    for (const DatasetSpec& s : Specs()) names.push_back(s.component);
    return names;
  }();
  return kNames;
}

}  // namespace quorvane
