DECLARE RSub CHAR(40);
// Purchase need of one raw material, RSub: what the open orders still need of it,
// step by step through production, split into material still to buy and stock film.
// The raw-material pass replaces the next line with the description it computes.
Rsub = '';

// SetTemp is the work table: one row per open order that needs the raw material.
TRY
  DROP TABLE SetTemp;
CATCH ALL END TRY;
CREATE TABLE SetTemp (
  Plant CHAR(5),
  OrderNo INTEGER,
  DOrderNo INTEGER,
  TypeofOrder CHAR(30),
  Description CHAR(100),
  PrintNeeded INTEGER,
  Lam1Needed INTEGER,
  Lam2Needed INTEGER,
  Lam3Needed INTEGER,
  SlitNeeded INTEGER,
  BagNeeded INTEGER,
  StockPrintNeeded INTEGER,
  StockLam1Needed INTEGER,
  StockLam2Needed INTEGER,
  StockLam3Needed INTEGER,
  StockSlitNeeded INTEGER,
  StockBagNeeded INTEGER,
  LbsNeeded INTEGER,
  Designated INTEGER,
  OnPo INTEGER,
  Received INTEGER,
  PProduced INTEGER,
  L1Produced INTEGER,
  L2Produced INTEGER,
  L3Produced INTEGER,
  SlitProduced INTEGER,
  BagProduced INTEGER,
  PrintStep LOGICAL,
  Lam1Step LOGICAL,
  Lam2Step LOGICAL,
  Lam3Step LOGICAL,
  SlitStep LOGICAL,
  BagStep LOGICAL,
  DueDate DATE);

// The orders that use the raw material: as their own film, or as one of the
// lamination layers. Open orders only (not closed, on hold, cancelled or
// destroyed, with a quantity, entered from 1 June 2019). The candidate orders are
// first listed through the description columns (one list, each order then looked up
// once by its number), so that only they are read.
INSERT INTO SetTemp
  SELECT o.Plant, o."Order", o."Order", o.TypeofOrder, o."Desc",
    // PrintNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors <> 0 AND e.UseStock1 <> True, o.Total,
             IIF(l.Sub = RSub AND o.Colors <> 0 AND e.CustFilm1 <> True AND e.UseStock1 <> True, l.Total, 0)) AS SQL_INTEGER),
    // Lam1Needed
    CAST(IIF(l.Sub2 = RSub AND e.UseStock2 <> True, l.Total2,
             IIF(l.Sub = RSub AND o.Colors = 0 AND e.UseStock2 <> True AND e.CustFilm2 <> True, l.Total, 0)) AS SQL_INTEGER),
    // Lam2Needed
    CAST(IIF(l.Sub3 = RSub AND e.UseStock3 <> True AND e.CustFilm3 <> True, l.Total3, 0) AS SQL_INTEGER),
    // Lam3Needed
    CAST(IIF(l.Sub4 = RSub AND e.UseStock4 <> True AND e.CustFilm4 <> True, l.Total4, 0) AS SQL_INTEGER),
    // SlitNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors = 0 AND o.Slitting = True, o.Total, 0) AS SQL_INTEGER),
    // BagNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors = 0 AND e.Converting = True, o.Total, 0) AS SQL_INTEGER),
    // StockPrintNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors <> 0 AND e.UseStock1 = True, o.Total,
             IIF(l.Sub = RSub AND o.Colors <> 0 AND e.UseStock1 = True, l.Total, 0)) AS SQL_INTEGER),
    // StockLam1Needed
    CAST(IIF(l.Sub2 = RSub AND e.UseStock2 = True, l.Total2,
             IIF(l.Sub = RSub AND o.Colors = 0 AND e.UseStock2 = True, l.Total, 0)) AS SQL_INTEGER),
    // StockLam2Needed
    CAST(IIF(l.Sub3 = RSub AND e.UseStock3 = True, l.Total3, 0) AS SQL_INTEGER),
    // StockLam3Needed
    CAST(IIF(l.Sub4 = RSub AND e.UseStock4 = True, l.Total4, 0) AS SQL_INTEGER),
    // StockSlitNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors = 0 AND e.UseStock1 = True AND o.Slitting = True, o.Total, 0) AS SQL_INTEGER),
    // StockBagNeeded
    CAST(IIF((o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films') AND o.Colors = 0 AND e.UseStock1 = True AND e.Converting = True, o.Total, 0) AS SQL_INTEGER),
    0,
    // (the description is tested inside the sum so that the order's own rolls are
    // looked up, not every roll of the raw material)
    CAST((SELECT SUM(IIF(r.RawDesc = RSub, r.LbsAvailable, NULL)) FROM OrderRolls r
            WHERE r."Order" = o."Order"
              AND (r."Type" = 'ST' OR r."Type" = 'R')
              AND (r."Lock" = False OR r."Lock" IS NULL)) AS SQL_INTEGER),
    CAST((SELECT SUM(t.Quantity) FROM PoTran t INNER JOIN PoHead h ON h.PO = t.PO
            WHERE h."Order" = o."Order" AND t.ItemNo = RSub AND h.Tag <> True) AS SQL_INTEGER),
    CAST((SELECT SUM(d.Lbs) FROM OrdRaw d
            WHERE d."Order" = o."Order" AND d."Desc" = RSub AND d.Ref = 'Received') AS SQL_INTEGER),
    0, 0, 0, 0, 0, 0,
    False, False, False, False, False, False,
    o.DueDate
  FROM "Order" o
    INNER JOIN OrderExt e ON e."Order" = o."Order"
    INNER JOIN OrdLam l ON l."Order" = o."Order"
  WHERE o."Order" IN (SELECT c."Order" FROM OrdLam c WHERE c.Sub = RSub
                      UNION ALL SELECT c."Order" FROM OrdLam c WHERE c.Sub2 = RSub
                      UNION ALL SELECT c."Order" FROM OrdLam c WHERE c.Sub3 = RSub
                      UNION ALL SELECT c."Order" FROM OrdLam c WHERE c.Sub4 = RSub
                      UNION ALL SELECT x."Order" FROM "Order" x WHERE x.RawDesc = RSub)
    AND (l.Sub = RSub OR (o.RawDesc = RSub AND o.TypeFilm <> 'Laminated Films')
         OR l.Sub2 = RSub OR l.Sub3 = RSub OR l.Sub4 = RSub)
    AND o.Lipat <> 'CLOSE'
    AND o.TypeofOrder <> 'ON HOLD' AND o.TypeofOrder <> 'CANCELED'
    AND o.TypeofOrder <> 'DESTROYED'
    AND o.Quantity > 0
    AND o."Date" >= '06/01/2019';

// Pounds of the raw material already consumed per step: stock-film issues of its
// production transactions. The transactions of each listed order are read once for
// all six steps; an order without any keeps the 0 it was listed with.
UPDATE s SET PProduced = a.P, L1Produced = a.L1, L2Produced = a.L2, L3Produced = a.L3,
             SlitProduced = a.S, BagProduced = a.B
  FROM SetTemp s INNER JOIN (
      SELECT x.OrderNo,
             SUM(IIF(x.TransType = 'P', x.RunLbs + x.SetupWasteLbs, NULL)) AS P,
             SUM(IIF(x.TransType = 'L1', x.RunLbs + x.SetupWasteLbs, NULL)) AS L1,
             SUM(IIF(x.TransType = 'L2', x.RunLbs + x.SetupWasteLbs, NULL)) AS L2,
             SUM(IIF(x.TransType = 'L3', x.RunLbs + x.SetupWasteLbs, NULL)) AS L3,
             SUM(IIF(x.TransType = 'S', x.RunLbs + x.SetupWasteLbs, NULL)) AS S,
             SUM(IIF(x.TransType = 'B', x.RunLbs + x.SetupWasteLbs, NULL)) AS B
        FROM OrderTrans x
        WHERE x.OrderNo IN (SELECT t.OrderNo FROM SetTemp t) AND x.MaterialCode = RSub
          AND x.InvType = 'C' AND LEFT(x.TagNumber, 2) = 'ST'
        GROUP BY x.OrderNo) a ON a.OrderNo = s.OrderNo;

// A figure with nothing to sum is 0. (Each of these statements sets its columns
// together: one pass over the work table instead of one per column.)
UPDATE SetTemp SET Designated = IIF(Designated IS NULL, 0, Designated),
                   OnPo = IIF(OnPo IS NULL, 0, OnPo),
                   Received = IIF(Received IS NULL, 0, Received),
                   PProduced = IIF(PProduced IS NULL, 0, PProduced),
                   L1Produced = IIF(L1Produced IS NULL, 0, L1Produced),
                   L2Produced = IIF(L2Produced IS NULL, 0, L2Produced),
                   L3Produced = IIF(L3Produced IS NULL, 0, L3Produced),
                   SlitProduced = IIF(SlitProduced IS NULL, 0, SlitProduced),
                   BagProduced = IIF(BagProduced IS NULL, 0, BagProduced);

// What is still needed after what production has consumed; the total less what is
// designated; then no figure below 0.
UPDATE SetTemp SET PrintNeeded = PrintNeeded - PProduced,
                   Lam1Needed = Lam1Needed - L1Produced,
                   Lam2Needed = Lam2Needed - L2Produced,
                   Lam3Needed = Lam3Needed - L3Produced,
                   SlitNeeded = SlitNeeded - SlitProduced,
                   BagNeeded = BagNeeded - BagProduced,
                   StockPrintNeeded = StockPrintNeeded - PProduced,
                   StockLam1Needed = StockLam1Needed - L1Produced,
                   StockLam2Needed = StockLam2Needed - L2Produced,
                   StockLam3Needed = StockLam3Needed - L3Produced,
                   StockSlitNeeded = StockSlitNeeded - SlitProduced,
                   StockBagNeeded = StockBagNeeded - BagProduced;
UPDATE SetTemp SET LbsNeeded = (PrintNeeded + Lam1Needed + Lam2Needed + Lam3Needed + SlitNeeded + BagNeeded)
                               - Designated;
UPDATE SetTemp SET PrintNeeded = IIF(PrintNeeded < 0, 0, PrintNeeded),
                   LbsNeeded = IIF(LbsNeeded < 0, 0, LbsNeeded),
                   Lam1Needed = IIF(Lam1Needed < 0, 0, Lam1Needed),
                   Lam2Needed = IIF(Lam2Needed < 0, 0, Lam2Needed),
                   Lam3Needed = IIF(Lam3Needed < 0, 0, Lam3Needed),
                   SlitNeeded = IIF(SlitNeeded < 0, 0, SlitNeeded),
                   BagNeeded = IIF(BagNeeded < 0, 0, BagNeeded),
                   StockPrintNeeded = IIF(StockPrintNeeded < 0, 0, StockPrintNeeded),
                   StockLam1Needed = IIF(StockLam1Needed < 0, 0, StockLam1Needed),
                   StockLam2Needed = IIF(StockLam2Needed < 0, 0, StockLam2Needed),
                   StockLam3Needed = IIF(StockLam3Needed < 0, 0, StockLam3Needed),
                   StockSlitNeeded = IIF(StockSlitNeeded < 0, 0, StockSlitNeeded),
                   StockBagNeeded = IIF(StockBagNeeded < 0, 0, StockBagNeeded);

// A roll 99999 of a step's type marks that step of the order finished. The finished
// marks of each listed order are read once for all six steps; an order without any
// keeps the False it was listed with.
UPDATE s SET PrintStep = IIF(a.P = 99999, True, False), Lam1Step = IIF(a.L1 = 99999, True, False),
             Lam2Step = IIF(a.L2 = 99999, True, False), Lam3Step = IIF(a.L3 = 99999, True, False),
             SlitStep = IIF(a.S = 99999, True, False), BagStep = IIF(a.B = 99999, True, False)
  FROM SetTemp s INNER JOIN (
      SELECT r."Order" AS OrderNo,
             MAX(IIF(r."Type" = 'P', r.Roll, NULL)) AS P,
             MAX(IIF(r."Type" = 'L1', r.Roll, NULL)) AS L1,
             MAX(IIF(r."Type" = 'L2', r.Roll, NULL)) AS L2,
             MAX(IIF(r."Type" = 'L3', r.Roll, NULL)) AS L3,
             MAX(IIF(r."Type" = 'S', r.Roll, NULL)) AS S,
             MAX(IIF(r."Type" = 'B', r.Roll, NULL)) AS B
        FROM OrderRolls r
        WHERE r."Order" IN (SELECT t.OrderNo FROM SetTemp t) AND r.Roll = 99999
        GROUP BY r."Order") a ON a.OrderNo = s.OrderNo;

// Orders that need nothing more to be bought and have nothing on purchase orders.
DELETE FROM SetTemp
  WHERE (PrintNeeded = 0 OR PrintStep = True)
    AND (Lam1Needed = 0 OR Lam1Step = True)
    AND (Lam2Needed = 0 OR Lam2Step = True)
    AND (Lam3Needed = 0 OR Lam3Step = True)
    AND (SlitNeeded = 0 OR SlitStep = True)
    AND (BagNeeded = 0 OR BagStep = True)
    AND OnPo = 0;
// Purchase orders of type P received over 90 % of what was bought for them.
DELETE FROM SetTemp
  WHERE TypeofOrder = 'P' AND Received > 0 AND OnPo > 0 AND Received > OnPo * 0.90;

// Totals of the raw material: a row with an unknown need adds nothing.
TRY
  UPDATE Raw SET NeedOrder = (SELECT SUM(ABS(PrintNeeded) + ABS(SlitNeeded) + ABS(Lam1Needed) + ABS(Lam2Needed) + ABS(Lam3Needed) + ABS(BagNeeded)) FROM SetTemp)
    WHERE "Desc" = RSub;
CATCH ALL END TRY;
TRY
  UPDATE Raw SET UseStock = (SELECT SUM(ABS(StockPrintNeeded) + ABS(StockSlitNeeded) + ABS(StockLam1Needed) + ABS(StockLam2Needed)
      + ABS(StockLam3Needed) + ABS(StockBagNeeded)) FROM SetTemp)
    WHERE "Desc" = RSub;
CATCH ALL END TRY;
// Quantities on purchase orders bought for the orders, less what was received.
TRY
  UPDATE Raw SET OnOrder = OnOrder + (SELECT SUM(OnPo - Received) FROM SetTemp WHERE OnPo <> 0)
    WHERE "Desc" = RSub
      AND (SELECT SUM(OnPo - Received) FROM SetTemp WHERE OnPo <> 0) IS NOT NULL;
CATCH ALL END TRY;

// The same per plant.
UPDATE RawPlant SET OpenOrders = 0, UseStock = 0 WHERE RawDesc = RSub;
TRY
  UPDATE RawPlant SET OpenOrders = (SELECT SUM(ABS(s.PrintNeeded) + ABS(s.SlitNeeded) + ABS(s.Lam1Needed) + ABS(s.Lam2Needed) + ABS(s.Lam3Needed) + ABS(s.BagNeeded))
      FROM SetTemp s WHERE s.Plant = RawPlant.Plant)
    WHERE RawDesc = RSub;
CATCH ALL END TRY;
TRY
  UPDATE RawPlant SET UseStock = (SELECT SUM(ABS(s.StockPrintNeeded) + ABS(s.StockSlitNeeded) + ABS(s.StockLam1Needed) + ABS(s.StockLam2Needed)
      + ABS(s.StockLam3Needed) + ABS(s.StockBagNeeded))
      FROM SetTemp s WHERE s.Plant = RawPlant.Plant)
    WHERE RawDesc = RSub;
CATCH ALL END TRY;
UPDATE RawPlant SET OpenPo = OpenPo + (SELECT SUM(s.OnPo - s.Received) FROM SetTemp s
    WHERE s.Plant = RawPlant.Plant AND s.OnPo <> 0)
  WHERE RawDesc = RSub
    AND (SELECT SUM(s.OnPo - s.Received) FROM SetTemp s
          WHERE s.Plant = RawPlant.Plant AND s.OnPo <> 0) IS NOT NULL;
TRY
  UPDATE RawPlant SET OpenPo = 0 WHERE OpenPo IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE RawPlant SET OpenOrders = 0 WHERE OpenOrders IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE RawPlant SET InStock = 0 WHERE InStock IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE RawPlant SET Designated = 0 WHERE Designated IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE RawPlant SET Available = IIF(InStock - Designated > 0, InStock - Designated, 0)
    WHERE RawDesc = RSub;
CATCH ALL END TRY;
// Plants 2 and 3 keep their own minimum stock.
TRY
  UPDATE p SET NeedPurchase = IIF((p.OpenOrders - p.OpenPo) - p.InStock
                                    + IIF(p.Id = 3, r.MinStock3, IIF(p.Id = 2, r.MinStock2, r.MinStock)) > 0,
                                  (p.OpenOrders - p.OpenPo) - p.InStock
                                    + IIF(p.Id = 3, r.MinStock3, IIF(p.Id = 2, r.MinStock2, r.MinStock)), 0)
    FROM RawPlant p INNER JOIN Raw r ON r."Desc" = p.RawDesc
    WHERE p.RawDesc = RSub;
CATCH ALL END TRY;
