// Purchase-order closing: brings the received quantity of every purchase-order line
// up to date from the receipts and tags every purchase order received over 90 %.
TRY
  DROP TABLE #tmp;
CATCH ALL END TRY;

// Receipts recorded without an item number take the item of the line they belong to.
TRY
  UPDATE r SET Item = p.Item
    FROM OrdRaw r INNER JOIN PoTran p ON p.PO = r.PO AND p.ItemNo = r."Desc"
    WHERE r.Item IS NULL OR r.Item = 0;
CATCH ALL END TRY;

// Received quantity per line, in the line's unit of measure: square feet and feet
// count feet, pounds (or no unit given) count pounds, impressions and bags count
// impressions, MSI counts MSI, anything else (or a null unit) counts rolls. A unit of
// blanks only counts as no unit given.
// A line without a received figure keeps the quantity it has.
TRY
  UPDATE PoTran SET Package = (
      SELECT SUM(CASE
                   WHEN UPPER(PoTran.Um) = 'SQ' OR UPPER(PoTran.Um) = 'FT' THEN r.Feet
                   WHEN UPPER(PoTran.Um) = 'LB' OR UPPER(PoTran.Um) = 'LBS' OR RTRIM(PoTran.Um) = '' THEN r.Lbs
                   WHEN UPPER(PoTran.Um) = 'IM' OR UPPER(PoTran.Um) = 'BAG' THEN r.Imp
                   WHEN UPPER(PoTran.Um) = 'MSI' THEN r.MSI
                   ELSE r.Rolls
                 END)
        FROM OrdRaw r
        WHERE r.PO = PoTran.PO AND r.Item = PoTran.Item AND r.RawDesc = PoTran.ItemNo)
    WHERE (
      SELECT SUM(CASE
                   WHEN UPPER(PoTran.Um) = 'SQ' OR UPPER(PoTran.Um) = 'FT' THEN r.Feet
                   WHEN UPPER(PoTran.Um) = 'LB' OR UPPER(PoTran.Um) = 'LBS' OR RTRIM(PoTran.Um) = '' THEN r.Lbs
                   WHEN UPPER(PoTran.Um) = 'IM' OR UPPER(PoTran.Um) = 'BAG' THEN r.Imp
                   WHEN UPPER(PoTran.Um) = 'MSI' THEN r.MSI
                   ELSE r.Rolls
                 END)
        FROM OrdRaw r
        WHERE r.PO = PoTran.PO AND r.Item = PoTran.Item AND r.RawDesc = PoTran.ItemNo) IS NOT NULL;
CATCH ALL END TRY;

// Ordered and received totals per purchase order.
SELECT PO, SUM(Quantity) AS Qty, SUM(Package) AS Rcv INTO #tmp FROM PoTran GROUP BY PO;
UPDATE #tmp SET Qty = 0 WHERE Qty IS NULL;
UPDATE #tmp SET Rcv = 0 WHERE Rcv IS NULL;
DELETE FROM #tmp WHERE Rcv = 0 OR Qty = 0;

// Strictly more than 90 % received closes the order; exactly 90 % leaves it open.
// The quotient is compared with 0.90 rather than multiplied by 100 first, so that an
// exact 90 % is not pushed over the line by binary rounding.
TRY
  UPDATE h SET Tag = True
    FROM PoHead h INNER JOIN #tmp t ON t.PO = h.PO
    WHERE t.Rcv / t.Qty > 0.90 AND t.Rcv <> 0 AND t.Qty <> 0;
CATCH ALL END TRY;
