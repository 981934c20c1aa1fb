// Stock positions of every active raw material: pounds in stock, designated to
// orders, on hold, open on stock purchase orders, available, and the stock value.
// Rolls and purchase orders dated before the inventory start date are not counted.
DECLARE SStartDate DATE;
SET SStartDate = (SELECT DISTINCT RawStart FROM "System");

// Defaults for the columns that this script and the need script compare. Each table
// is read once for all of its columns: a column already set keeps its value.
TRY
  UPDATE Raw SET MinStock = IIF(MinStock IS NULL, 0, MinStock),
                 MinStock2 = IIF(MinStock2 IS NULL, 0, MinStock2),
                 MinStock3 = IIF(MinStock3 IS NULL, 0, MinStock3),
                 Inactive = IIF(Inactive IS NULL, False, Inactive)
    WHERE MinStock IS NULL OR MinStock2 IS NULL OR MinStock3 IS NULL OR Inactive IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderRolls SET Hold = False WHERE Hold IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE PoTran SET Package = 0 WHERE Package IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET CustFilm1 = IIF(CustFilm1 IS NULL, False, CustFilm1),
                      CustFilm2 = IIF(CustFilm2 IS NULL, False, CustFilm2),
                      CustFilm3 = IIF(CustFilm3 IS NULL, False, CustFilm3),
                      CustFilm4 = IIF(CustFilm4 IS NULL, False, CustFilm4),
                      UseStock1 = IIF(UseStock1 IS NULL, False, UseStock1),
                      UseStock2 = IIF(UseStock2 IS NULL, False, UseStock2),
                      UseStock3 = IIF(UseStock3 IS NULL, False, UseStock3),
                      UseStock4 = IIF(UseStock4 IS NULL, False, UseStock4)
    WHERE CustFilm1 IS NULL OR CustFilm2 IS NULL OR CustFilm3 IS NULL OR CustFilm4 IS NULL
       OR UseStock1 IS NULL OR UseStock2 IS NULL OR UseStock3 IS NULL OR UseStock4 IS NULL;
CATCH ALL END TRY;

// Stock rolls that are used up are locked, so that they are not counted again.
// (Kept apart from the Hold default: a statement that sets "Lock" rewrites the stock
// index entry of every row it touches, so only the few rolls locked here pay for it.)
TRY
  UPDATE OrderRolls SET "Lock" = True
    WHERE ("Type" = 'ST' OR "Type" = 'R') AND ("Lock" = False OR "Lock" IS NULL)
      AND LbsAvailable <= 0;
CATCH ALL END TRY;

// Stock value: each counted roll at its own cost, or at its film type's cost when the
// roll's cost is 0. A roll with no cost at all adds nothing. Tested on the pounds in
// stock as stored before they are recomputed below.
TRY
  UPDATE Raw SET Stock = (
      SELECT SUM(r.LbsAvailable * IIF(r.Cost = 0, f.Cost, r.Cost))
        FROM OrderRolls r LEFT OUTER JOIN FilmCost f ON f.TypeFilm = Raw.TypeFilm
        WHERE r.RawDesc = Raw."Desc" AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate)
    WHERE Lbs > 0 AND Inactive <> True;
CATCH ALL END TRY;

// Pounds in stock.
TRY
  UPDATE Raw SET Lbs = (
      SELECT SUM(r.LbsAvailable) FROM OrderRolls r
        WHERE r.RawDesc = Raw."Desc" AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate)
    WHERE Inactive <> True;
CATCH ALL END TRY;

// Pounds of that stock designated to customer orders.
TRY
  UPDATE Raw SET LbsOrders = (
      SELECT SUM(r.LbsAvailable) FROM OrderRolls r
        WHERE r.RawDesc = Raw."Desc" AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate AND r."Order" > 0)
    WHERE Inactive <> True;
CATCH ALL END TRY;

// Open on stock purchase orders (not bought for an order, not closed, not cancelled);
// a line received beyond its quantity subtracts.
TRY
  UPDATE Raw SET OnOrder = (
      SELECT SUM(t.Quantity - t.Package)
        FROM PoTran t INNER JOIN PoHead h ON h.PO = t.PO
        WHERE t.ItemNo = Raw."Desc" AND h."Date" >= SStartDate
          AND (h."Order" = 0 OR h."Order" IS NULL)
          AND (h.Tag = False OR h.Tag IS NULL)
          AND (h.Canceled = False OR h.Canceled IS NULL))
    WHERE Inactive <> True;
CATCH ALL END TRY;

// On hold, each roll taken in whole pounds.
TRY
  UPDATE Raw SET Hold = (
      SELECT SUM(ROUND(r.LbsAvailable, 0)) FROM OrderRolls r
        WHERE r.RawDesc = Raw."Desc" AND (r."Type" = 'ST' OR r."Type" = 'R')
          AND (r."Lock" = False OR r."Lock" IS NULL) AND r.LbsAvailable > 0
          AND r."Date" >= SStartDate AND r.Hold = True)
    WHERE Inactive <> True;
CATCH ALL END TRY;

UPDATE Raw SET LbsOrders = 0 WHERE LbsOrders IS NULL;
UPDATE Raw SET OnOrder = 0 WHERE OnOrder IS NULL;
UPDATE Raw SET Lbs = 0 WHERE Lbs IS NULL;
UPDATE Raw SET Hold = 0 WHERE Hold IS NULL;

TRY
  UPDATE Raw SET LbsAvailable = Lbs - LbsOrders WHERE Inactive <> True;
CATCH ALL END TRY;
