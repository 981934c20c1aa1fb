// Stock positions of every active raw material: pounds in stock, designated to
// orders, on hold, open on stock purchase orders, available, and the stock value.
// Rolls and purchase orders dated before the inventory start date are not counted.
DECLARE SStartDate DATE;
SET SStartDate = (SELECT DISTINCT RawStart FROM "System");

// Defaults for the columns that this script and the need script compare.
TRY
  UPDATE Raw SET MinStock = 0 WHERE MinStock IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE Raw SET MinStock2 = 0 WHERE MinStock2 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE Raw SET MinStock3 = 0 WHERE MinStock3 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE Raw SET Inactive = False WHERE Inactive IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderRolls SET Hold = False WHERE Hold IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE PoTran SET Package = 0 WHERE Package IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET CustFilm1 = False WHERE CustFilm1 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET CustFilm2 = False WHERE CustFilm2 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET CustFilm3 = False WHERE CustFilm3 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET CustFilm4 = False WHERE CustFilm4 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET UseStock1 = False WHERE UseStock1 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET UseStock2 = False WHERE UseStock2 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET UseStock3 = False WHERE UseStock3 IS NULL;
CATCH ALL END TRY;
TRY
  UPDATE OrderExt SET UseStock4 = False WHERE UseStock4 IS NULL;
CATCH ALL END TRY;

// Stock rolls that are used up are locked, so that they are not counted again.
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
