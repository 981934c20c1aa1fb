// The customer pass: receivables figures from the invoice headers and cash receipts,
// all set-based, then the value of each customer's open and in-stock orders.
//
// Every statement text goes through QueryDB, one at a time, and moves the bar by one:
// 19 steps, 20 at sites that fold Over120 into Over90. A failing statement stops the
// pass there with what is already stored; the error goes to the run.
#include "app/UnQuorvane.h"

#include "passes/customers/CustomerDates.h"
#include "passes/customers/CustomerStatements.h"

namespace quorvane {
namespace {

constexpr int kCustomerPassBarMax = 20;

constexpr const char* kBalanceStatementSteps[kBalanceStatementCount] = {
    "open credits",        "average days to pay", "last sale",       "last payment",
    "Balance null fix",    "Current null fix",    "Over30 null fix", "Over60 null fix",
    "Over45 null fix",     "Over90 null fix",     "Over120 null fix", "Opencr null fix",
    "Current from Balance", "Current less buckets", "Balance less open credits"};

}  // namespace

void TFrmQuorvane::RunCustomerStatement(const char* step, const std::string& text, bool prepare) {
  StopIfRequested();
  EnterStep(step);
  QueryDB.Close();
  QueryDB.SetText(text);
  if (prepare && !QueryDB.Prepared()) QueryDB.Prepare();
  QueryDB.ExecSQL();
  ListUncomputedFigures(QueryDB);
  QueryDB.Close();
  bar.StepBy();
  progress.Done();
  ProcessMessages();
}

void TFrmQuorvane::CustIntNew() {
  position_ = RunPosition{"customers", "dates", ""};
  env_.view->SetBusy(true);
  bar.SetMax(kCustomerPassBarMax);
  bar.SetPosition(0);
  // The statements, then one unit per customer of the loop.
  progress.BeginPass(1, "customers", kCustomerPassBarMax + TblCustomer.RecordCount());

  const CustomerDateTexts dates = MakeCustomerDateTexts(env_.today);
  const std::string id = InstallationId();
  bar.StepBy();
  progress.Done();
  ProcessMessages();

  RunCustomerStatement("reset statement", ResetStatement(), true);
  RunCustomerStatement("aging statement", AgingStatement(dates), true);

  // The 31-60 day range: split at 45 days at these sites, one bucket elsewhere.
  const auto& sites = env_.sites;
  const bool split45 = sites.Is(SiteProfile::SiteA, id) || sites.Is(SiteProfile::SiteA4, id) ||
                       sites.Is(SiteProfile::SiteD, id) || sites.Is(SiteProfile::SiteE, id) ||
                       sites.BeginsWithSiteA1(id);
  if (split45)
    RunCustomerStatement("31-60 day buckets", Bucket45SplitStatement(dates), true);
  else
    RunCustomerStatement("31-60 day bucket", Bucket30Statement(dates), true);

  // These sites age no further than 90 days.
  if (sites.Is(SiteProfile::SiteEx, id) || sites.Is(SiteProfile::SiteDx, id))
    RunCustomerStatement("over-120 fold", FoldOver120Statement(), false);

  const auto statements = BalanceStatements(dates);
  for (size_t i = 0; i < statements.size(); ++i)
    RunCustomerStatement(kBalanceStatementSteps[i], statements[i], false);

  StoreCustomerOrderValues();

  env_.view->SetBusy(false);
  env_.view->Beep();
  position_.step.clear();
  position_.record.clear();
}

}  // namespace quorvane
